/*
 * Turns echo classes into their words and back. Reading a word compares it with the word of each
 * listed class, so the two directions cannot disagree.
 */
#include "dsp/EchoProfile.h"

QString EchoClassWord(EchoClass c)
{
    switch (c) {
    case EchoClass::Underdense:
        return QStringLiteral("underdense");
    case EchoClass::Overdense:
        return QStringLiteral("overdense");
    case EchoClass::Aircraft:
        return QStringLiteral("aircraft");
    case EchoClass::Impulse:
        return QStringLiteral("impulse");
    case EchoClass::Carrier:
        return QStringLiteral("carrier");
    case EchoClass::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// The match is exact, case included; "unknown" gives the class Unknown, not an empty result.
std::optional<EchoClass> EchoClassFromWord(const QString& word)
{
    for (EchoClass c : EchoClasses())
        if (EchoClassWord(c) == word)
            return c;
    return std::nullopt;
}

const std::vector<EchoClass>& EchoClasses()
{
    // A class missing from this list could be written as a word but not read back.
    static const std::vector<EchoClass> all{EchoClass::Underdense, EchoClass::Overdense, EchoClass::Aircraft,
                                            EchoClass::Impulse,    EchoClass::Carrier,   EchoClass::Unknown};
    return all;
}
