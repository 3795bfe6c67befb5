/*
 * Flips the high bit of each character's low byte, so a second pass undoes the first: 65 becomes
 * 193, then 65.
 */
#include "bulletin/EmailScramble.h"

QString Crypt(const QString& string_In)
{
    QString out;
    out.reserve(string_In.size());
    for (const QChar c : string_In)
        out.append(QChar(static_cast<char16_t>((c.unicode() & 0xFF) ^ EmailScrambleKey)));
    return out;
}

QString Decrypt(const QString& string_In)
{
    return Crypt(string_In);
}
