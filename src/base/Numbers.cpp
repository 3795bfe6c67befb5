#include "base/Numbers.h"

#include <QLocale>
#include <cmath>
#include <cstdio>

QString FixedText(double value, int width, int decimals)
{
    // printf rounds the exact binary value with ties to even; a locale's decimal comma is undone.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    QString text = QString::fromLatin1(buf);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // A value that rounds to zero is written without a sign.
    if (text.startsWith(QLatin1Char('-')) &&
        text.mid(1).count(QLatin1Char('0')) + text.count(QLatin1Char('.')) == text.size() - 1)
        text.remove(0, 1);
    return text.rightJustified(width, QLatin1Char(' '));
}

QString IntText(long long value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char(' '));
}

QString TwoDigits(int value)
{
    QString text = QString::number(value);
    if (text.size() == 1)
        text.prepend(QLatin1Char('0'));
    return text;
}

bool TextToDouble(const QString& text, double& value)
{
    // The C locale alone would also take "1,000" (a group separator) and "inf" or "nan".
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text.trimmed(), &ok);
    ok = ok && std::isfinite(v);
    if (ok)
        value = v;
    return ok;
}
