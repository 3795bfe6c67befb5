/*
 * Turns QImage pictures into BMP or JPEG bytes and back, with failures thrown as
 * std::runtime_error. Saving first encodes the whole picture in memory, then hands the bytes to
 * WriteWholeFile through writePicture. BMP goes through Qt's reader and writer; JPEG goes through
 * libjpeg, whose fatal errors longjmp back into encodeRgb or decodeRgb, become a false result
 * there and are thrown further up, outside the setjmp frame. The loaders convert to Format_RGB32,
 * so callers get one pixel layout whatever the file held.
 */
#include "platform/ImageFiles.h"

#include "platform/WholeFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace {

[[noreturn]] void fail(const QString& what, const QString& path, const QString& why)
{
    throw std::runtime_error(QStringLiteral("%1 %2: %3").arg(what, path, why).toStdString());
}

// libjpeg's own error handler calls exit(); this one jumps back to the call that set it up, and
// its messages go into the exception instead of to the terminal.
struct JpegError {
    // Must stay the first member: libjpeg holds only a pointer to it, which jpegErrorExit casts
    // back to the enclosing JpegError to reach the jump buffer.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this handler never return. The text is formatted before the jump because
// cinfo still describes the error here, while the cleanup after the jump destroys it.
void jpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings about damaged but still decodable data arrive here and are dropped; decoding goes on,
// and only fatal errors reach the caller.
void jpegOutputMessage(j_common_ptr) {}

void installErrorHandler(JpegError& err)
{
    jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.output_message = jpegOutputMessage;
    err.message[0] = '\0';
}

// The compressed bytes go straight into a vector the caller owns.
struct VectorDestination {
    // First member for the same reason as in JpegError: the callbacks cast cinfo->dest back to
    // VectorDestination.
    jpeg_destination_mgr pub;
    std::vector<unsigned char>* out;
    unsigned char buffer[16384];
};

void initDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

// libjpeg calls this when the buffer is full and expects all 16384 bytes to be taken, whatever
// free_in_buffer says at that moment; returning TRUE lets compression go on.
boolean emptyDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->out->insert(d->out->end(), d->buffer, d->buffer + sizeof d->buffer);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
    return TRUE;
}

// Flushes what is left at the end. For a 20000-byte JPEG, emptyDestination has already moved 16384
// bytes, free_in_buffer stands at 12768, and the remaining 3616 are appended here.
void termDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->out->insert(d->out->end(), d->buffer, d->buffer + (sizeof d->buffer - d->pub.free_in_buffer));
}

// Objects that own memory live in the caller's frame, so a jump out of libjpeg skips no
// destructor; what the library allocated itself jpeg_destroy_* frees. False with err.message set.
bool encodeRgb(const unsigned char* rgb, size_t stride, int width, int height, int quality,
               std::vector<unsigned char>& out, JpegError& err)
{
    jpeg_compress_struct cinfo;
    // If jpeg_create_compress itself fails, the cleanup below runs on this struct; zeroed, it has
    // no memory manager, and jpeg_destroy_compress then frees nothing.
    std::memset(&cinfo, 0, sizeof cinfo);
    VectorDestination dest;
    dest.out = &out;
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyDestination;
    dest.pub.term_destination = termDestination;
    cinfo.err = &err.mgr;
    // Returns 0 when first set and 1 when jpegErrorExit jumps back, so this branch is the error
    // path of all library calls below. It has to be set before the first of them.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisation values to 255, which baseline JPEG needs at low quality
    // settings.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(rgb + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

struct DecodedSize {
    int width = 0, height = 0;
};

bool decodeRgb(const unsigned char* data, size_t size, std::vector<unsigned char>& pixels, DecodedSize& dims,
               JpegError& err)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = &err.mgr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The source reads from data in place, so the caller's bytes must stay alive until decoding
    // ends.
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // Has to come between reading the header and starting: it makes a greyscale file also come out
    // as three bytes per pixel, which the stride below relies on.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    dims.width = static_cast<int>(cinfo.output_width);
    dims.height = static_cast<int>(cinfo.output_height);
    const size_t stride = static_cast<size_t>(dims.width) * 3;
    pixels.resize(stride * static_cast<size_t>(dims.height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

QByteArray readFile(const QString& path, const QString& what)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(what, path, f.errorString());
    return f.readAll();
}

bool looksLikeJpeg(const QByteArray& bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8;
}

QImage decodeJpeg(const QByteArray& bytes, const QString& path)
{
    JpegError err;
    installErrorHandler(err);
    std::vector<unsigned char> pixels;
    DecodedSize dims;
    if (!decodeRgb(reinterpret_cast<const unsigned char*>(bytes.constData()),
                   static_cast<size_t>(bytes.size()), pixels, dims, err))
        fail(QStringLiteral("Cannot read JPEG file"), path, QString::fromLocal8Bit(err.message));
    // The rows are packed, so the stride is given explicitly: at width 5 it is 15 bytes, where
    // QImage would otherwise assume 16. The QImage only borrows pixels; the conversion makes a
    // copy that outlives the vector.
    QImage rgb(pixels.data(), dims.width, dims.height, dims.width * 3, QImage::Format_RGB888);
    return rgb.convertToFormat(QImage::Format_RGB32);
}

// The JPEG of `image` into `out`; empty when it worked, otherwise why it did not.
QString encodeJpeg(const QImage& image, int quality, QByteArray& out)
{
    if (image.isNull())
        return QStringLiteral("empty picture");
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // libjpeg takes one row at a time, so the rows are read where QImage keeps them, padding and all.
    JpegError err;
    installErrorHandler(err);
    std::vector<unsigned char> bytes;
    if (!encodeRgb(rgb.constBits(), static_cast<size_t>(rgb.bytesPerLine()), rgb.width(), rgb.height(),
                   quality, bytes, err))
        return QString::fromLocal8Bit(err.message);
    out = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return {};
}

// A picture is encoded in memory and written whole: the image writer's own file access would
// leave a cut-off file on a full disk and call the cause "Unknown error".
void writePicture(const QString& what, const QString& path, const QByteArray& bytes)
{
    try {
        WriteWholeFile(path, bytes);
    } catch (const WholeFileError& e) {
        fail(what, path, e.why());
    }
}

} // namespace

namespace {
QByteArray bmpBytes(const QImage& image, const QString& path)
{
    if (image.isNull())
        fail(QStringLiteral("Cannot write BMP file"), path, QStringLiteral("empty picture"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(image))
        fail(QStringLiteral("Cannot write BMP file"), path, writer.errorString());
    return bytes;
}

QImage bmpImage(QImageReader& reader, const QString& path)
{
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull())
        fail(QStringLiteral("Cannot read BMP file"), path, reader.errorString());
    return image.convertToFormat(QImage::Format_RGB32);
}
} // namespace

void SaveBmp(const QImage& image, const QString& path)
{
    writePicture(QStringLiteral("Cannot write BMP file"), path, bmpBytes(image, path));
}

QImage LoadBmp(const QString& path)
{
    QImageReader reader(path, "bmp");
    return bmpImage(reader, path);
}

QByteArray EncodeBmp(const QImage& image)
{
    return bmpBytes(image, QStringLiteral("in memory"));
}

QImage DecodeBmp(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    return bmpImage(reader, QStringLiteral("in memory"));
}

QByteArray EncodeJpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    const QString why = encodeJpeg(image, quality, bytes);
    if (!why.isEmpty())
        throw std::runtime_error(QStringLiteral("Cannot encode JPEG: %1").arg(why).toStdString());
    return bytes;
}

void SaveJpeg(const QImage& image, const QString& path, int quality)
{
    QByteArray bytes;
    // Encoding is finished before the file is touched, so a picture that cannot be encoded leaves
    // an existing file alone.
    const QString why = encodeJpeg(image, quality, bytes);
    if (!why.isEmpty())
        fail(QStringLiteral("Cannot write JPEG file"), path, why);
    writePicture(QStringLiteral("Cannot write JPEG file"), path, bytes);
}

QImage LoadJpeg(const QString& path)
{
    return decodeJpeg(readFile(path, QStringLiteral("Cannot read JPEG file")), path);
}

// Other formats take the real round trip, and a null image throws there. For Format_RGB32 only the
// unused top byte can differ, so it is set to opaque: 0x00123456 becomes 0xff123456. scanLine()
// detaches first, so a caller's shared copy is not changed.
QImage BmpRoundTrip(QImage image)
{
    if (image.format() != QImage::Format_RGB32)
        return DecodeBmp(EncodeBmp(image));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
    return image;
}

void SaveEncodedPicture(const QByteArray& bytes, const QString& path)
{
    writePicture(looksLikeJpeg(bytes) ? QStringLiteral("Cannot write JPEG file")
                                      : QStringLiteral("Cannot write BMP file"),
                 path, bytes);
}

QImage LoadPicture(const QString& path)
{
    const QByteArray bytes = readFile(path, QStringLiteral("Cannot read picture"));
    if (looksLikeJpeg(bytes))
        return decodeJpeg(bytes, path);
    QImage image;
    // Without a format argument Qt picks the decoder from the content, and the file's name plays
    // no part.
    if (!image.loadFromData(bytes))
        fail(QStringLiteral("Cannot read picture"), path, QStringLiteral("unknown or damaged format"));
    return image.convertToFormat(QImage::Format_RGB32);
}
