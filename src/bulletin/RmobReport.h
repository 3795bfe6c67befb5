#pragma once
// The bulletin's monthly report file: its name, its text and its bytes. The report lists, for
// every day and UTC hour of the month, the meteors counted, then the observer's and the station's
// details, in the layout the bulletin reads: 8-bit Windows-1252 text, CR LF after every line,
// always 31 day rows of 24 cells.
//
// The surname goes into the names of both bulletin files, on disk and on the bulletin's server,
// so it is made safe here: whatever the observer typed, the names stay plain file names inside
// the bulletin folder.

#include "bulletin/HourlyCounts.h"
#include "bulletin/ObserverDetails.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// "jan" to "dec" for "01" to "12"; empty for any other text.
QString MonthAbbreviation(const QString& monthStr);

// The surname as the bulletin files show it: blanks, full stops and hyphens become "_", and so
// does every character that could make a file name reach elsewhere or that a file name cannot
// hold (path separators, control characters, and : * ? " < > |).
QString ChangedSurname(const QString& RMOB_Name);
// The changed surname without blanks or control characters at either end, or "observer" when
// nothing is left: the first part of both file names.
QString FileNameSurname(const QString& changedSurname);

// "<surname>_<MM><YYYY>rmob.TXT" and "<surname>_<MM><YYYY>.jpg", bare names.
QString RmobReportFileName(const QString& observer_str, const QString& monthStr, const QString& yearStr);
QString RmobPictureFileName(const QString& observer_str, const QString& monthStr, const QString& yearStr);

// Degrees, the degree sign, the first two characters of minutes and of seconds, a blank and the
// first letter of the hemisphere: "6°0712 E".
QString CoordinateText(const QString& deg, const QString& min, const QString& sec, const QString& hemisphere);

// The text the observing software is named by in the report and on the picture.
QString ObservingSoftwareText();

// The 49 lines of the report, without line ends: the hour header, the 31 day rows and the 17
// detail lines. `details` carries the changed surname and the e-mail as stored.
QStringList RmobReportLines(const CountMatrix& Matrix, const QString& monthStr,
                            const ObserverDetails& details);

// Windows-1252 bytes of the text; a character that code page cannot hold becomes "?".
QByteArray Windows1252(const QString& text);
// The lines as the file holds them: Windows-1252, CR LF after each.
QByteArray RmobReportBytes(const QStringList& lines);
