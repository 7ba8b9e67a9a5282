// Number and date texts in en-US and de-DE, parsing, and platform rounding.
#include "engine/device/culture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

using namespace engine;

namespace {

// A null pattern sends the value through toText instead of format, and it also turns on the
// read-back check in the loop.
struct NumberCase {
    const char* culture;
    double value;
    const char* pattern;  // nullptr = general format
    const char* text;
};

TEST(Culture, FormatsNumbersInEachCulture) {
    // The general rows pin where the exponent form starts. 123456789012345 has 15 digits and stays
    // plain, while 1e15 becomes 1E+15; 0.0001 stays plain, while 0.00001 becomes 1E-05, with at
    // least two exponent digits. The sum 0.1 + 0.2 needs all 17 digits, because "0.3" would read
    // back as a different double.
    const NumberCase cases[] = {
        {"en-US", 12345, "###0", "12345"},
        {"de-DE", 12345, "###0", "12345"},
        {"en-US", 1234567, "#,##0", "1,234,567"},
        {"de-DE", 1234567, "#,##0", "1.234.567"},
        {"en-US", 999, "#,##0", "999"},
        {"en-US", 2.5, "###0", "3"},  // halves away from zero in custom formats
        {"en-US", -2.5, "#,##0", "-3"},
        {"en-US", 0.625, nullptr, "0.625"},
        {"de-DE", 0.625, nullptr, "0,625"},
        {"en-US", 5.0, nullptr, "5"},
        {"en-US", -12.75, nullptr, "-12.75"},
        {"en-US", 0.1 + 0.2, nullptr, "0.30000000000000004"},
        {"en-US", 1e21, nullptr, "1E+21"},
        {"de-DE", 1.5e300, nullptr, "1,5E+300"},
        {"en-US", 1e15, nullptr, "1E+15"},
        {"en-US", 123456789012345.0, nullptr, "123456789012345"},
        {"en-US", 0.0001, nullptr, "0.0001"},
        {"en-US", 0.00001, nullptr, "1E-05"},
        {"en-US", 1234.5, nullptr, "1234.5"},
    };
    for (const auto& c : cases) {
        const Culture& culture = Culture::get(c.culture);
        std::string text = c.pattern ? culture.format(c.value, c.pattern) : culture.toText(c.value);
        EXPECT_EQ(text, c.text) << c.culture << " " << c.value << " "
                                << (c.pattern ? c.pattern : "general");
        // Patterned text is left out because it drops digits: 2.5 under "###0" gives "3", which
        // cannot read back as 2.5.
        if (!c.pattern) {
            auto back = culture.parseDouble(text);
            // An ASSERT rather than an EXPECT, since the next line dereferences the optional and
            // must not run when it is empty.
            ASSERT_TRUE(back.has_value()) << text;
            EXPECT_EQ(*back, c.value) << "general text reads back as the same double: " << text;
        }
    }
}

TEST(Culture, FormatsLargeIntegersExactly) {
    const long long big = 9007199254740993LL;  // not representable as a double
    // A detour through double would end in 992 instead of 993, so the last digit shows that
    // integers are formatted as integers.
    EXPECT_EQ(Culture::get("en-US").format(std::int64_t(big), "###0"), "9007199254740993");
    EXPECT_EQ(Culture::get("de-DE").format(std::int64_t(big), "#,##0"), "9.007.199.254.740.993");
    EXPECT_EQ(Culture::get("de-DE").toText(std::int64_t(-42)), "-42");
    // Where std::int64_t is long, as on 64-bit Linux, long long is a separate type. These calls
    // check that plain LL arguments also find a matching overload.
    EXPECT_EQ(Culture::get("en-US").toText(-7LL), "-7");
    EXPECT_EQ(Culture::get("en-US").format(1234567LL, "#,##0"), "1,234,567");
    // Widened to double, 0.1f is about 0.10000000149, so the text "0.1" shows that floats are
    // formatted at their own precision. Their exponent form also starts earlier: 1e7f already
    // gives 1E+07, where a double stays plain until 1E+15.
    EXPECT_EQ(Culture::get("en-US").toText(0.1f), "0.1");
    EXPECT_EQ(Culture::get("de-DE").toText(2.5f), "2,5");
    EXPECT_EQ(Culture::get("en-US").toText(1e7f), "1E+07");
}

TEST(Culture, FormatsDatesWithTheCulturesMonthNames) {
    DateTime d{2024, 1, 5, 15, 4, 5};
    struct Case {
        const char* culture;
        const char* pattern;
        const char* text;
    } cases[] = {
        {"en-US", "yyyy-MM-dd", "2024-01-05"},
        {"de-DE", "yyyy-MM-dd", "2024-01-05"},
        {"en-US", "dd MMM yyyy", "05 Jan 2024"},
        {"de-DE", "dd MMM yyyy", "05 Jan. 2024"},
        {"en-US", "dd MMM yyyy HH:mm", "05 Jan 2024 15:04"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Culture::get(c.culture).formatDate(d, c.pattern), c.text)
            << c.culture << " " << c.pattern;
        auto back = Culture::get(c.culture).parseDate(c.text, c.pattern);
        ASSERT_TRUE(back.has_value()) << c.text;
        // Only the dates are compared because the patterns drop time fields. Even "dd MMM yyyy
        // HH:mm" loses the 5 seconds of 15:04:05.
        EXPECT_EQ(back->date(), d.date());
    }
    // German short month names are not uniform: January is "Jan." with a dot and March is "März"
    // without one, so no rule of cutting and adding a dot would produce both.
    DateTime march{2023, 3, 9};
    EXPECT_EQ(Culture::get("de-DE").formatDate(march, "dd MMM yyyy"), "09 März 2023");
}

TEST(Culture, GeneralDateTimeFormIsEachCulturesOwn) {
    DateTime d{2024, 1, 5, 15, 4, 5};
    // en-US puts the month first, pads neither day nor month and turns 15 hours into 3 PM. de-DE
    // puts the day first, pads both and keeps the 24-hour clock.
    EXPECT_EQ(Culture::get("en-US").formatGeneral(d), "1/5/2024 3:04:05 PM");
    EXPECT_EQ(Culture::get("de-DE").formatGeneral(d), "05.01.2024 15:04:05");
    for (const char* name : {"en-US", "de-DE"}) {
        const Culture& c = Culture::get(name);
        // The general form carries seconds, so the whole value must come back, not just the date.
        // Comparing the optional directly with d also fails if nothing was parsed.
        EXPECT_EQ(c.parseDateTime(c.formatGeneral(d)), d) << name;
        // parseDateTime is given no pattern here, so it has to recognise the month-name form by
        // itself. The text holds no time, hence the comparison with d.date().
        EXPECT_EQ(c.parseDateTime(c.formatDate(d, "dd MMM yyyy")), d.date()) << name;
    }
    EXPECT_FALSE(Culture::get("en-US").parseDateTime("31 Foo 2024").has_value());
    // The text fits the pattern, but 2024 has only 29 days in February. The result is empty rather
    // than rolled over into March.
    EXPECT_FALSE(Culture::get("en-US").parseDate("2024-02-30", "yyyy-MM-dd").has_value());
}

TEST(DateTimeArithmetic, PlusMillisecondsCarriesIntoTheNextDayMonthAndYear) {
    DateTime ten{2026, 12, 22, 10, 0, 0};
    // 3,723,456 ms is 1 h (3,600,000) + 2 min (120,000) + 3 s (3,000) + 456 ms, which takes
    // 10:00:00 to 11:02:03.456.
    EXPECT_EQ(ten.plusMilliseconds(3'723'456), (DateTime{2026, 12, 22, 11, 2, 3, 456}));
    // 10:00 plus 14 hours lands exactly on 24:00, which must be written as 00:00 of the next day.
    EXPECT_EQ(ten.plusMilliseconds(14LL * 3600 * 1000), (DateTime{2026, 12, 23, 0, 0, 0}));
    // A single millisecond carries through every field, from the milliseconds up to the year.
    EXPECT_EQ((DateTime{2026, 12, 31, 23, 59, 59, 999}).plusMilliseconds(1),
              (DateTime{2027, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(ten.plusMilliseconds(0), ten);
}

TEST(Culture, CurrentIsEnUsUntilSetAndFixedEnUsIgnoresIt) {
    // The current culture is shared state, so this line depends on earlier tests in the same
    // process having put it back, as ScopedCulture does at the end of its block.
    EXPECT_EQ(Culture::current().name(), "en-US");
    DateTime d{2024, 12, 24};
    {
        ScopedCulture german("de-DE");
        EXPECT_EQ(Culture::current().name(), "de-DE");
        EXPECT_EQ(Culture::current().formatDate(d, "dd MMM yyyy"), "24 Dez. 2024");
        EXPECT_EQ(Culture::enUS().formatDate(d, "dd MMM yyyy"), "24 Dec 2024");
        // An unknown name is refused with false and leaves the culture in force untouched; it does
        // not fall back to en-US.
        EXPECT_FALSE(Culture::setCurrent("xx-Nowhere"));
        EXPECT_EQ(Culture::current().name(), "de-DE");
    }
    EXPECT_EQ(Culture::current().name(), "en-US");
    EXPECT_EQ(Culture::get("de-DE").englishLanguageName(), "German");
    EXPECT_EQ(Culture::enUS().englishLanguageName(), "English");
}

TEST(Culture, ParsesIntegersDoublesAndBooleans) {
    const Culture& en = Culture::get("en-US");
    const Culture& de = Culture::get("de-DE");
    EXPECT_EQ(en.parseInt32(" 42 "), 42);
    EXPECT_EQ(en.parseInt32("-2147483648"), std::numeric_limits<int>::min());
    // One above the largest int gives no value instead of wrapping round to a negative number.
    EXPECT_EQ(en.parseInt32("2147483648"), std::nullopt);
    EXPECT_EQ(en.parseInt64("9223372036854775807"), std::numeric_limits<long long>::max());
    EXPECT_EQ(en.parseInt64("-9223372036854775808"), std::numeric_limits<long long>::min());
    // Integer parsing is stricter than parseDouble: "1,000" is refused here, although "1,234.5" is
    // accepted as a double below.
    for (const char* bad : {"", "12.5", "1,000", "abc", "--1", "0x10"}) {
        EXPECT_EQ(en.parseInt32(bad), std::nullopt) << bad;
        EXPECT_EQ(en.parseInt64(bad), std::nullopt) << bad;
    }

    // The optional lets one table hold both results and refusals. A number too large for a double,
    // such as 1e400, yields infinity rather than no value, while a second decimal separator makes
    // the text invalid.
    struct Case {
        const Culture& culture;
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {en, "0.625", 0.625},
        {de, "0,625", 0.625},
        {en, "1,234.5", 1234.5},
        {de, "1.234,5", 1234.5},
        {en, "-1.5E+21", -1.5e21},
        {en, " 12 ", 12},
        {de, "0.625", 625},  // the group separator in de-DE, as the platform reads it
        {en, "1e400", std::numeric_limits<double>::infinity()},
        {en, "", std::nullopt},
        {en, "1.2.3", std::nullopt},
        {en, "12abc", std::nullopt},
        {de, "1,2,3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.culture.parseDouble(c.text), c.value) << c.culture.name() << " " << c.text;
    // NaN stands outside the table because it never equals itself, so EXPECT_EQ would fail even on
    // a correct result.
    EXPECT_TRUE(std::isnan(*en.parseDouble("NaN")));

    for (const char* t : {"True", "true", "TRUE", " tRuE "})
        EXPECT_EQ(Culture::parseBool(t), true) << t;
    for (const char* f : {"False", "false", "FALSE"}) EXPECT_EQ(Culture::parseBool(f), false) << f;
    for (const char* bad : {"", "1", "yes", "Tru"})
        EXPECT_EQ(Culture::parseBool(bad), std::nullopt) << bad;
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(boolText(true), "True");
    EXPECT_STREQ(boolText(false), "False");
}

// The value is multiplied by a power of ten, rounded and divided back. 0.625 becomes 62.5 and goes
// to the even 62, giving 0.62; 0.635 becomes 63.5 and goes to 64. 1.005 times 100 falls just below
// 100.5 in binary, so it gives 1.0. This differs from format, where 2.5 becomes "3".
TEST(Culture, RoundsHalvesToEvenAfterScaling) {
    struct Case {
        double value;
        int digits;
        double rounded;
    } cases[] = {
        {0.625, 2, 0.62},       {0.635, 2, 0.64},         {2.5, 0, 2.0},   {3.5, 0, 4.0},
        {-2.5, 0, -2.0},        {1.005, 2, 1.0},          {10.0, 2, 10.0}, {52.520008, 4, 52.52},
        {13.404954, 4, 13.405}, {-33.86785, 4, -33.8678},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundTo(c.value, c.digits), c.rounded) << c.value << " to " << c.digits;
}

}  // namespace

namespace {
// Sets an environment variable for a scope ("" unsets it) and restores it.
struct ScopedEnv {
    std::string name;
    // Empty means the variable was not set at all, which the destructor must tell apart from a
    // variable set to an empty string.
    std::optional<std::string> old;
    ScopedEnv(std::string n, const std::string& value) : name(std::move(n)) {
        // The text is copied at once, because the setenv or unsetenv below may invalidate the
        // pointer from getenv. The body uses the member name, since n has already been moved from.
        if (const char* v = std::getenv(name.c_str())) old = v;
        if (value.empty())
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old)
            ::setenv(name.c_str(), old->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};
}  // namespace

// LC_ALL wins over LC_NUMERIC, which wins over LANG. The encoding after the dot and the modifier
// after the @ are dropped and the underscore becomes a hyphen, so de_DE.UTF-8 gives de-DE. C,
// POSIX and no setting at all give en-US.
TEST(Culture, TheDevicesCultureComesFromTheEnvironment) {
    struct Case {
        const char *lcAll, *lcNumeric, *lang, *expected;
    } cases[] = {
        {"", "", "de_DE.UTF-8", "de-DE"},
        {"", "", "fr_FR@euro", "fr-FR"},
        {"", "", "C.UTF-8", "en-US"},
        {"", "", "POSIX", "en-US"},
        {"", "", "", "en-US"},
        {"", "pt_BR.UTF-8", "de_DE.UTF-8", "pt-BR"},
        {"it_IT.UTF-8", "", "de_DE.UTF-8", "it-IT"},
    };
    for (const auto& c : cases) {
        // All three variables are controlled in each round, even those a row leaves empty;
        // otherwise a value from the machine running the tests could decide the result.
        ScopedEnv a("LC_ALL", c.lcAll), n("LC_NUMERIC", c.lcNumeric), l("LANG", c.lang);
        EXPECT_EQ(engine::Culture::environmentName(), c.expected)
            << c.lcAll << c.lcNumeric << c.lang;
    }
}
