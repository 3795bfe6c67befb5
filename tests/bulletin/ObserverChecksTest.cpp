// The observer entries' checks, the scramble of the e-mail address and the completeness rule,
// without the form.
#include "bulletin/ObserverChecks.h"
#include "bulletin/EmailScramble.h"
#include "bulletin/ObserverDetails.h"

#include <gtest/gtest.h>

namespace {

using E = ObserverEntry;

// One row drives both functions under test: EntryValid is asked about the text uncut, CutToLimit
// about what is left of it. Because an empty cutText means "comes back unchanged", a row cannot
// ask for a cut down to nothing.
struct CheckCase {
    E entry;
    QString text;
    bool valid;      // as the text stands
    QString cutText; // what the form cuts it to; empty when it is not cut
};

// The rows sit on both sides of each limit, such as 15 and 16 characters for a name or 90.0 and
// 90.01 for a latitude. Whole-number entries go by their leading digits, so "7x" counts as 7 and
// passes, while the decimal entries refuse "abc". Length can decide before value does: "059" is
// 59, yet it fails as seconds of longitude and passes as seconds of latitude.
TEST(ObserverChecks, EntryRulesAndCuts)
{
    // 4 + 46 = 50 characters, the longest e-mail address accepted. One more makes it invalid, and
    // the cut takes exactly that one off again.
    const QString at50 = QStringLiteral("a@b.") + QString(46, QLatin1Char('c'));
    const CheckCase cases[] = {
        {E::Name, QString(15, 'n'), true, {}},
        {E::Name, QString(16, 'n'), false, QString(15, 'n')},
        {E::Name, QStringLiteral("  "), true, {}}, // blanks are characters too
        {E::Name, {}, false, {}},
        {E::FirstName, QString(12, 'f'), false, QString(11, 'f')},
        {E::Country, QString(24, 'c'), true, {}},
        {E::Computer, QString(25, 'c'), false, QString(24, 'c')},
        {E::Receiver, QString(13, 'r'), false, QString(12, 'r')},
        {E::Email, QStringLiteral("jo@example.org"), true, {}},
        {E::Email, QStringLiteral("jo.smith@localhost"), true, {}},
        {E::Email, QStringLiteral(".@"), true, {}}, // order and position do not matter
        {E::Email, QStringLiteral("jo@example"), false, {}},
        {E::Email, QStringLiteral("jo.example.org"), false, {}},
        {E::Email, at50, true, {}},
        {E::Email, at50 + QLatin1Char('x'), false, at50},
        {E::Frequency, QStringLiteral("143.05"), true, {}},
        {E::Frequency, QStringLiteral("143,05"), false, {}},
        {E::Frequency, QStringLiteral("1,000"), false, {}},
        {E::Frequency, QStringLiteral("500"), true, {}},
        {E::Frequency, QStringLiteral("500.1"), false, {}},
        {E::Frequency, QStringLiteral("-3"), true, {}},
        {E::Frequency, QStringLiteral("5e2"), true, {}},
        {E::Frequency, QStringLiteral("-inf"), false, {}},
        {E::Frequency, {}, false, {}},
        {E::Azimuth, QStringLiteral("360"), true, {}},
        {E::Azimuth, QStringLiteral("360.5"), false, {}},
        {E::Elevation, QStringLiteral("0"), true, {}},
        {E::Elevation, QStringLiteral("91"), false, {}},
        {E::LongDeg, QStringLiteral("-180"), true, {}},
        {E::LongDeg, QStringLiteral("180"), true, {}},
        {E::LongDeg, QStringLiteral("181"), false, {}},
        {E::LongDeg, QStringLiteral("1800"), false, {}},
        {E::LongDeg, QStringLiteral("7x"), true, {}},
        {E::LatDeg, QStringLiteral("91"), false, {}},
        {E::LatDeg, QStringLiteral("-90"), true, {}},
        {E::LongMin, QStringLiteral("60"), false, {}},
        {E::LongMin, QStringLiteral("123"), false, {}},
        {E::LongMin, {}, true, {}},
        {E::LongMin, QStringLiteral("59"), true, {}},
        {E::LongSec, QStringLiteral("059"), false, {}},
        {E::LatMin, QStringLiteral("ab"), true, {}}, // no digits: the value is 0
        {E::LatSec, QStringLiteral("059"), true, {}},
        {E::LatSec, QStringLiteral("60"), false, {}},
        {E::LongDeci, QStringLiteral("abc"), false, {}},
        {E::LongDeci, QStringLiteral("-180.5"), false, {}},
        {E::LongDeci, QStringLiteral("-180"), true, {}},
        {E::LatDeci, QStringLiteral("90.0"), true, {}},
        {E::LatDeci, QStringLiteral("90.01"), false, {}},
    };
    // An invalid text without a cutText, such as "143,05", must come back from CutToLimit as it
    // was: the cut shortens but does not repair.
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(EntryValid(c.entry, c.text), c.valid);
        const QString expectedCut = c.cutText.isEmpty() ? c.text : c.cutText;
        EXPECT_EQ(CutToLimit(c.entry, c.text), expectedCut);
        // Where there is a cut, it must be enough by itself to make the entry valid.
        if (!c.cutText.isEmpty()) {
            EXPECT_TRUE(EntryValid(c.entry, c.cutText));
        }
    }
}

TEST(ObserverChecks, WholeNumbersReadTheirLeadingDigits)
{
    // Leading blanks and a sign are taken, then digits up to the first other character, so "1 2"
    // gives 1. Without a digit at that place the result is 0, which is why "x7" is 0 and not 7.
    const std::pair<const char*, long long> cases[] = {
        {"7x", 7}, {"  -12", -12}, {"+5", 5}, {"", 0}, {"x7", 0}, {"-", 0}, {"1 2", 1},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LeadingWholeNumber(QString::fromLatin1(text)), value);
    }
    // A runaway number stays huge instead of wrapping round into a valid range.
    EXPECT_GT(LeadingWholeNumber(QStringLiteral("99999999999999999999999")), 1000);
    // The sign has to survive the overflow too, or a number far below the range could pass as one
    // above it or inside it.
    EXPECT_LT(LeadingWholeNumber(QStringLiteral("-99999999999999999999999")), -1000);
}

TEST(EmailScramble, IsItsOwnInverseAndStaysPrintable)
{
    const QString address = QStringLiteral("jo.smith+meteors@example-station.org");
    const QString scrambled = Crypt(address);
    // The loop below indexes both strings by the same position, so a difference in length has to
    // stop the test here.
    ASSERT_EQ(scrambled.size(), address.size());
    EXPECT_NE(scrambled, address);
    EXPECT_EQ(Decrypt(scrambled), address);
    for (int i = 0; i < address.size(); ++i) {
        // XOR with one fixed key is what makes the scramble undo itself: c ^ key ^ key is c again.
        EXPECT_EQ(scrambled[i].unicode(), (address[i].unicode() ^ EmailScrambleKey));
        // What the settings file would trim or break a line at never appears.
        EXPECT_FALSE(scrambled[i].isSpace());
        // 0xA0 itself is the no-break space, which isSpace() reports, so together with the check
        // above the lowest character that can pass is 0xA1.
        EXPECT_GE(scrambled[i].unicode(), 0xA0);
        EXPECT_LE(scrambled[i].unicode(), 0xFF);
    }
    // Above 255 only the low 8 bits count.
    EXPECT_EQ(Crypt(QString(QChar(0x0141))), QString(QChar(0x41 ^ EmailScrambleKey)));
    EXPECT_EQ(Crypt(QString()), QString());
}

TEST(ObserverDetails, CompleteOnlyWithEveryFlag)
{
    ObserverDetails d;
    EXPECT_FALSE(ObserverDetailsComplete(d));
    // Each ObserverField holds pointers to members of ObserverDetails, so d.*f.ok is that field's
    // flag within d. Going through the table, the test also covers a field added there later.
    for (const ObserverField& f : ObserverFields())
        d.*f.ok = true;
    EXPECT_TRUE(ObserverDetailsComplete(d));
    // One flag at a time is cleared and then set again, so exactly one is false at each check. A
    // completeness rule that overlooked a field would fail under that field's key.
    for (const ObserverField& f : ObserverFields()) {
        SCOPED_TRACE(f.settingsKey);
        d.*f.ok = false;
        EXPECT_FALSE(ObserverDetailsComplete(d));
        d.*f.ok = true;
    }
}

TEST(ObserverDetails, FieldsInWritingOrder)
{
    const char* const order[] = {
        "Name",           "First_Name",       "Country",       "City",
        "Longitude_Deg",  "Longitude_Min",    "Longitude_Sec", "Longitude_East_West",
        "Latitude_Deg",   "Latitude_Min",     "Latitude_Sec",  "Latitude_North_South",
        "Longitude_GMAP", "Latitude_GMAP",    "Frequency",     "Antenna",
        "Azimuth_Deg",    "Elevation_Deg",    "Preamplifier",  "Receiver",
        "Computer",       "Observing_Method", "email"};
    const auto& fields = ObserverFields();
    // The loop runs to fields.size() and reads order at the same index, so unequal lengths must
    // stop here before it reads past the array.
    ASSERT_EQ(std::size(order), fields.size());
    ObserverDetails d;
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_STREQ(fields[i].settingsKey, order[i]);
        d.*fields[i].value = QString::number(i); // every field its own member
    }
    // Each field was given its own index as its value. Had a later field pointed to one of these
    // members as well, its higher number would stand here instead.
    EXPECT_EQ(d.RMOB_Name, "0");
    EXPECT_EQ(d.RMOB_Latitude_North_South, "11");
    EXPECT_EQ(d.RMOB_email, "22");
}

} // namespace
