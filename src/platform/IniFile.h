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
// Nothing is cached between calls: every call opens the file, works and releases it, also when it
// fails. To read many keys at once, Load() reads and parses the file once and answers each key
// from that one reading by the same rules.
// Reads accept LF or CR LF line ends and a UTF-8 byte-order mark; a created file uses CR LF.

#include <QHash>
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

    // The keys of the file as one reading found them; reading a key costs no file access.
    class Snapshot {
    public:
        QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
        qint32 ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const;

    private:
        friend class IniFile;
        struct Entry {
            quint64 hash; // of the section's number and the case-folded key name
            int section;
            qsizetype from, length; // the key's line in bytes_
        };
        QByteArray bytes_; // the file as read, byte-order mark included
        bool utf8_ = true;
        // The first section of each case-folded name, numbered in file order.
        QHash<QString, int> sections_;
        // Every key line of those sections, by hash and then in file order; the line itself is
        // parsed again when its key is read.
        std::vector<Entry> keys_;
        bool sameKey(const Entry& e, int section, const QByteArray& foldedName) const;
    };
    Snapshot Load() const;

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
