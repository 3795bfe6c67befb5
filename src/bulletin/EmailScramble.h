#pragma once
// The scramble that keeps the observer's e-mail address out of plain sight in the settings file
// and in the monthly report, where the bulletin unscrambles it with the same key.
//
// The rule its callers rely on: Crypt and Decrypt are the same operation, so Decrypt(Crypt(s))
// is s for every text whose character codes are all below 256; a character above that keeps
// only its low 8 bits. Every character of the result has a code from 0 to 255.

#include <QString>

// Part of the stored format: every installation that is to read a stored address, and the
// bulletin itself, must use this value. The high bit alone turns printable ASCII into printable
// Latin-1 and back, so an address typed in printable characters is scrambled into printable ones:
// no line break, no control character, and a blank at either end (which the settings file trims)
// only where the plain address had one.
inline constexpr quint8 EmailScrambleKey = 0x80;

QString Crypt(const QString& string_In);
QString Decrypt(const QString& string_In);
