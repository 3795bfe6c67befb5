#pragma once
// Picture files: BMP through Qt, JPEG through libjpeg (baseline, colour, an exact quality).
// Every function throws std::runtime_error with the file's name when it cannot do its work;
// none of them ends the program, whatever the library meets in a file. A picture is written
// whole: one that the disk does not take completely leaves the previous file as it was.

#include <QImage>
#include <QString>

// The quality of the pictures of the views.
constexpr int ViewJpegQuality = 90;

void SaveBmp(const QImage& image, const QString& path);
QImage LoadBmp(const QString& path);
// The bytes SaveBmp writes, and what LoadBmp reads from a file that holds them: a picture that a
// sequence would save and read straight back goes through memory only.
QByteArray EncodeBmp(const QImage& image);
QImage DecodeBmp(const QByteArray& bytes);
// DecodeBmp(EncodeBmp(image)) without the file's bytes where the result is known: a 32-bit RGB
// picture goes to a 24-bit file, so it comes back as it was, every pixel opaque (in place, for
// a picture handed over).
QImage BmpRoundTrip(QImage image);

// Baseline (sequential) colour JPEG, 2x2 chroma subsampling, the library's standard tables
// scaled to `quality` (1 to 100).
void SaveJpeg(const QImage& image, const QString& path, int quality);
// The same JPEG in memory.
QByteArray EncodeJpeg(const QImage& image, int quality);
QImage LoadJpeg(const QString& path);
// A picture encoded beforehand (EncodeBmp, EncodeJpeg), written whole as SaveBmp and SaveJpeg
// write theirs; the same bytes can so go to several files.
void SaveEncodedPicture(const QByteArray& bytes, const QString& path);

// A JPEG or a BMP file, told apart by its first bytes, not by its name.
QImage LoadPicture(const QString& path);
