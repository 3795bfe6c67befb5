#pragma once
// The settings file: an INI text file of "[Section]" lines, each followed by "Key=Value" lines.
//
// The rules its callers rely on:
// - section and key names are matched without regard to case; the first match counts;
// - a missing file, section or key, or a file that cannot be read, gives the caller's default;
// - a value is the text after the first "=", without surrounding blanks, at most 2047 characters;
// - an integer is decimal, or hexadecimal after "0x" or "$"; any other text gives the default;
// - a write creates the file, the section or the key when missing and otherwise changes only the
//   value of its own key: every other byte of the file (comments, blank lines, unknown keys and
//   sections, their order and line ends) stays as it was;
// - a write replaces the file atomically through a temporary file beside it, so a crash or a
//   full disk never leaves half a settings file; a write that is refused throws IniFileWriteError
//   and leaves the file as it was.
//
// Nothing is cached: every call opens the file, works and releases it, also when it fails.
// Reads accept LF or CR LF line ends and a UTF-8 byte-order mark; a created file uses CR LF.

#include <QString>
#include <stdexcept>
#include <utility>
#include <vector>

class IniFileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    static constexpr int MaxValueLength = 2047;

    explicit IniFile(QString fileName) : fileName_(std::move(fileName)) {}
    const QString& FileName() const { return fileName_; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    qint32 ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, qint32 value);
    // Several keys of one section, in the given order, in one replacement of the file.
    void WriteStrings(const QString& section, const std::vector<std::pair<QString, QString>>& values);

private:
    QString fileName_;
};

// The integer rule of the settings file; false for any text that is not an integer.
bool ParseIniInteger(const QString& text, qint32& value);
