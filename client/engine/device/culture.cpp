/*
 * Turns numbers and dates into text and back under a locale's rules, with ICU supplying the
 * symbols and patterns. Names go through lookup(), which normalises the tag and keeps one instance
 * per tag in a shared registry. Pattern formatting and date parsing use ICU formatters that Impl
 * creates on demand and caches behind a mutex. General number text and number parsing are done by
 * hand with the signs and separators Impl read when it was built. Dates pass through ICU as UTC
 * milliseconds in both directions, so the device's time zone plays no part.
 */
#include "engine/device/culture.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "engine/core/log.h"

namespace engine {

namespace {

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
}

// A NUL character counts as white space too, so trim() also strips padding zeros from the ends.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\0'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// An empty prefix never matches. Without this, an empty group symbol would match while removing
// nothing, and the loop in parseDouble would not advance.
bool startsWith(std::string_view s, std::string_view prefix) {
    return !prefix.empty() && s.substr(0, prefix.size()) == prefix;
}

// Folds only the ASCII letters, so the result does not depend on the process locale.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Milliseconds since 1970 of a civil date-time read as UTC (the formatters run in UTC,
// so no zone shifts the civil fields).
double toUDate(const DateTime& d) {
    using namespace std::chrono;
    sys_days days = year_month_day{year(d.year), month(unsigned(d.month)), day(unsigned(d.day))};
    // The time of day is added on top of whole days: 01:02:03.004 contributes 3723004 ms.
    long long ms = (long long)days.time_since_epoch().count() * 86400000LL +
                   ((d.hour * 60LL + d.minute) * 60LL + d.second) * 1000LL + d.millisecond;
    return double(ms);
}

// The inverse of toUDate: splits the milliseconds into a day number and the rest of that day.
DateTime fromUDate(double udate) {
    using namespace std::chrono;
    long long ms = (long long)std::floor(udate);
    // Rounds towards the earlier day so that the rest is never negative. For ms = -1 the day is -1
    // and the rest 86399999, which is 31 December 1969, 23:59:59.999; plain division would give
    // day 0 and a negative time.
    long long dayCount = ms >= 0 ? ms / 86400000LL : -((-ms + 86399999LL) / 86400000LL);
    long long rest = ms - dayCount * 86400000LL;
    year_month_day ymd{sys_days{days{dayCount}}};
    DateTime d;
    d.year = int(ymd.year());
    d.month = int(unsigned(ymd.month()));
    d.day = int(unsigned(ymd.day()));
    d.hour = int(rest / 3600000);
    d.minute = int(rest / 60000 % 60);
    d.second = int(rest / 1000 % 60);
    d.millisecond = int(rest % 1000);
    return d;
}

// The platform's date letters that differ from ICU's: "ddd"/"dddd" (day names),
// "t"/"tt" (AM/PM designator), "f…" (fractions of a second).
std::string toIcuPattern(std::string_view pattern) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        // Quotes are copied and flip the state. A doubled quote flips it twice, so it leaves the
        // state as it was.
        if (c == '\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        // Quoted text is literal, so its letters must not be translated.
        if (quoted) {
            out.append(pattern.substr(i, run));
        } else if (c == 'd' && run >= 3) {
            out.append(run == 3 ? "EEE" : "EEEE");
        } else if (c == 't') {
            // A run of any length becomes one letter, so "t" and "tt" give the same designator.
            out += 'a';
        } else if (c == 'f' || c == 'F') {
            // The run length is kept because it sets the number of fraction digits: "fff" becomes
            // "SSS".
            out.append(run, 'S');
        } else {
            out.append(pattern.substr(i, run));
        }
        i += run;
    }
    return out;
}

// Spaces that ICU puts in patterns (no-break, narrow no-break) become plain spaces,
// as the original platform's patterns have them.
icu::UnicodeString plainSpaces(icu::UnicodeString s) {
    s.findAndReplace(icu::UnicodeString(UChar(0x202F)), icu::UnicodeString(" "));
    s.findAndReplace(icu::UnicodeString(UChar(0x00A0)), icu::UnicodeString(" "));
    return s;
}

// A short date pattern with the two-digit year widened to four digits ("M/d/yy" → "M/d/yyyy").
std::string widenYear(const std::string& p) {
    std::string out;
    for (size_t i = 0; i < p.size();) {
        if (p[i] == 'y') {
            size_t run = 1;
            while (i + run < p.size() && p[i + run] == 'y') ++run;
            // Only a run of exactly two is widened; "y" and "yyyy" keep their length.
            out.append(run == 2 ? 4 : run, 'y');
            i += run;
        } else {
            out += p[i++];
        }
    }
    return out;
}

}  // namespace

// The state behind one culture. The locale and the texts are set in the constructor and only read
// afterwards, so they need no lock; the two formatter caches change later and do.
struct Culture::Impl {
    icu::Locale locale;
    std::string decimal, group, minus, plus, nan, infinity;
    std::string shortDate, general;
    // Guards both caches and stays locked while a callback uses a formatter, so no two threads
    // share one at the same time. It is not recursive: a callback must not format or parse dates
    // or patterns through the same culture again.
    mutable std::mutex mutex;
    // The transparent comparison lets find() take a string_view without building a string first.
    mutable std::map<std::string, std::unique_ptr<icu::DecimalFormat>, std::less<>> numberFormats;
    mutable std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> dateFormats;

    explicit Impl(const icu::Locale& base) : locale(base) {
        UErrorCode st = U_ZERO_ERROR;
        // Some locales default to another calendar, such as the Buddhist one for Thailand. Forcing
        // the Gregorian calendar keeps the years in step with the civil fields that toUDate and
        // fromUDate convert.
        locale.setKeywordValue("calendar", "gregorian", st);
        // ICU calls do nothing when handed a status that already holds a failure, so it is reset
        // before the next use.
        st = U_ZERO_ERROR;
        icu::DecimalFormatSymbols syms(locale, st);
        decimal = utf8(syms.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        group = utf8(syms.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
        minus = utf8(syms.getConstSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
        plus = utf8(syms.getConstSymbol(icu::DecimalFormatSymbols::kPlusSignSymbol));
        nan = utf8(syms.getConstSymbol(icu::DecimalFormatSymbols::kNaNSymbol));
        infinity = utf8(syms.getConstSymbol(icu::DecimalFormatSymbols::kInfinitySymbol));

        std::unique_ptr<icu::DateFormat> d(
            icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
        std::unique_ptr<icu::DateFormat> t(
            icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
        icu::UnicodeString dp, tp;
        // Only SimpleDateFormat can give its pattern. If ICU returns nothing or another type, the
        // pattern stays empty and the fallbacks below apply.
        if (auto* sd = dynamic_cast<icu::SimpleDateFormat*>(d.get())) sd->toPattern(dp);
        if (auto* st2 = dynamic_cast<icu::SimpleDateFormat*>(t.get())) st2->toPattern(tp);
        shortDate = widenYear(utf8(plainSpaces(dp)));
        if (shortDate.empty()) shortDate = "yyyy-MM-dd";
        std::string time = utf8(plainSpaces(tp));
        general = time.empty() ? shortDate : shortDate + " " + time;
    }

    // Runs fn with the cached formatter for an ICU pattern (created on first use).
    template <class Fn>
    auto withNumberFormat(std::string_view pattern, Fn&& fn) const {
        std::lock_guard lock(mutex);
        auto it = numberFormats.find(pattern);
        if (it == numberFormats.end()) {
            UErrorCode st = U_ZERO_ERROR;
            // The DecimalFormat takes ownership of the symbols, so they are not deleted here.
            auto* syms = new icu::DecimalFormatSymbols(locale, st);
            auto f = std::make_unique<icu::DecimalFormat>(unicode(pattern), syms, st);
            if (U_FAILURE(st)) {
                logError("Culture: bad number pattern \"" + std::string(pattern) + "\"");
                st = U_ZERO_ERROR;
                // The fallback is cached under the rejected pattern, so the error is logged once
                // per pattern and not on each call.
                f = std::make_unique<icu::DecimalFormat>(icu::UnicodeString("0.###############"),
                                                         new icu::DecimalFormatSymbols(locale, st),
                                                         st);
            }
            // ICU's default sends ties to the even digit. With this mode 0.125 under "0.00" gives
            // 0.13, not 0.12.
            f->setRoundingMode(icu::DecimalFormat::kRoundHalfUp);
            it = numberFormats.emplace(std::string(pattern), std::move(f)).first;
        }
        return fn(*it->second);
    }

    template <class Fn>
    auto withDateFormat(const std::string& icuPattern, Fn&& fn) const {
        std::lock_guard lock(mutex);
        auto it = dateFormats.find(icuPattern);
        if (it == dateFormats.end()) {
            UErrorCode st = U_ZERO_ERROR;
            auto f = std::make_unique<icu::SimpleDateFormat>(unicode(icuPattern), locale, st);
            if (U_FAILURE(st)) {
                logError("Culture: bad date pattern \"" + icuPattern + "\"");
                st = U_ZERO_ERROR;
                f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("yyyy-MM-dd"),
                                                            locale, st);
            }
            // Must match toUDate and fromUDate, which treat the civil fields as UTC; with the
            // device's zone the hours, and at times the day, would shift.
            f->setTimeZone(*icu::TimeZone::getGMT());
            // Makes parsing refuse impossible dates such as 31 February, which a lenient calendar
            // would roll over into March.
            f->setLenient(false);
            it = dateFormats.emplace(icuPattern, std::move(f)).first;
        }
        return fn(*it->second);
    }

    // Takes a pattern already in ICU letters; callers holding a platform pattern translate it with
    // toIcuPattern first.
    std::optional<DateTime> parseIcu(std::string_view text, const std::string& icuPattern) const {
        return withDateFormat(icuPattern, [&](icu::SimpleDateFormat& f) -> std::optional<DateTime> {
            icu::UnicodeString u = unicode(trim(text));
            icu::ParsePosition pos(0);
            UDate when = f.parse(u, pos);
            // ICU is content with a matching beginning, so the position must also have reached the
            // end. This is what makes a date followed by a time fail a date-only pattern.
            if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) return std::nullopt;
            return fromUDate(when);
        });
    }
};

namespace {

// Held in lookup() across both the search and the insertion, so two threads asking for a new tag
// still get the same instance.
std::mutex registryMutex;
// Entries must not be erased or replaced: currentCulture and the references handed out point
// straight at the stored objects.
std::map<std::string, std::unique_ptr<Culture>, std::less<>>& registry() {
    static std::map<std::string, std::unique_ptr<Culture>, std::less<>> cultures;
    return cultures;
}
// Null means that none has been chosen yet, and current() then answers with en-US.
std::atomic<const Culture*> currentCulture{nullptr};

// The culture for a tag, or nullptr when ICU has no data for its language.
const Culture* lookup(std::string_view name) {
    // Language tags use hyphens, so "de_DE" is accepted as "de-DE".
    std::string tag(name);
    for (char& c : tag)
        if (c == '_') c = '-';
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag, st);
    // A tag can parse and still carry no language, as "und" does; that counts as unknown.
    if (U_FAILURE(st) || locale.isBogus() || std::string_view(locale.getLanguage()).empty())
        return nullptr;
    st = U_ZERO_ERROR;
    // The key is the tag as ICU writes it, so spellings such as "de_de" and "de-DE" share one
    // entry.
    std::string key = locale.toLanguageTag<std::string>(st);
    if (U_FAILURE(st)) return nullptr;

    std::lock_guard lock(registryMutex);
    auto& cultures = registry();
    if (auto it = cultures.find(key); it != cultures.end()) return it->second.get();
    int32_t count = 0;
    const icu::Locale* available = icu::Locale::getAvailableLocales(count);
    bool known = false;
    // Only the language is compared, so a region ICU does not list still passes when its language
    // is known.
    for (int32_t i = 0; i < count && !known; ++i)
        known = std::string_view(available[i].getLanguage()) == locale.getLanguage();
    if (!known) return nullptr;
    auto culture = std::make_unique<Culture>(std::make_unique<Culture::Impl>(locale));
    const Culture* raw = culture.get();
    cultures.emplace(key, std::move(culture));
    return raw;
}

}  // namespace

Culture::Culture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    UErrorCode st = U_ZERO_ERROR;
    // Rebuilt from its parts to leave out the calendar keyword that Impl added, which would
    // otherwise appear in the tag as "-u-ca-gregory".
    icu::Locale plain(impl_->locale.getLanguage(), impl_->locale.getCountry(),
                      impl_->locale.getVariant());
    name_ = plain.toLanguageTag<std::string>(st);
}

Culture::~Culture() = default;

const Culture& Culture::enUS() {
    // Looked up once and then kept, so later calls take no registry lock.
    static const Culture* fixed = lookup("en-US");
    return *fixed;
}

std::string Culture::environmentName() {
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* v = std::getenv(var);
        // A variable that is set but empty counts as unset, and the next one is tried.
        if (!v || !*v) continue;
        std::string tag(v);
        // Cuts off the encoding and modifier, so "C.UTF-8" is recognised as "C" below. The first
        // variable with a value decides, even if it only leads to en-US.
        tag = tag.substr(0, tag.find_first_of(".@"));
        if (tag.empty() || tag == "C" || tag == "POSIX") return "en-US";
        for (char& c : tag)
            if (c == '_') c = '-';
        return tag;
    }
    return "en-US";
}

const Culture& Culture::current() {
    const Culture* c = currentCulture.load();
    return c ? *c : enUS();
}

bool Culture::setCurrent(std::string_view name) {
    const Culture* c = lookup(name);
    if (!c) {
        logWarning("Culture: unknown culture \"" + std::string(name) + "\"");
        return false;
    }
    currentCulture.store(c);
    return true;
}

const Culture& Culture::get(std::string_view name) {
    const Culture* c = lookup(name);
    return c ? *c : enUS();
}

std::string Culture::englishLanguageName() const {
    icu::UnicodeString out;
    impl_->locale.getDisplayLanguage(icu::Locale::getEnglish(), out);
    return utf8(out);
}

std::string Culture::format(double value, std::string_view pattern) const {
    return impl_->withNumberFormat(pattern, [&](icu::DecimalFormat& f) {
        icu::UnicodeString out;
        f.format(value, out);
        return utf8(out);
    });
}

std::string Culture::formatInteger(std::int64_t value, std::string_view pattern) const {
    return impl_->withNumberFormat(pattern, [&](icu::DecimalFormat& f) {
        icu::UnicodeString out;
        // The 64-bit overload keeps every digit; passing through double would lose precision above
        // 2^53.
        f.format(int64_t(value), out);
        return utf8(out);
    });
}

namespace {

// The original platform's general format: plain digits while the decimal point
// falls within max(digits, width) places (width 15 for doubles, 7 for floats),
// scientific beyond that or below 1E-04.
template <class F>
std::string generalText(F value, int width, const std::string& decimal, const std::string& minus,
                        const std::string& nan, const std::string& infinity) {
    // Tested before the sign is taken, so a NaN whose sign bit is set shows no minus.
    if (std::isnan(value)) return nan;
    std::string sign = std::signbit(value) ? minus : "";
    if (std::isinf(value)) return sign + infinity;
    // The sign bit is kept for zero, so -0.0 gives the minus sign followed by "0".
    if (value == 0) return sign + "0";

    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same F. The
    // value must stay a float for floats: widened to double, 0.1f would need many more digits.
    auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string_view sci(buf, size_t(res.ptr - buf));
    size_t e = sci.find('e');
    std::string digits;
    for (char ch : sci.substr(0, e))
        if (ch != '.') digits += ch;
    int exponent = 0;
    // from_chars accepts a leading minus but not a plus, so the plus is skipped.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);

    // The number of digits before the decimal point. 1234.5 prints as 1.2345e+03, so the digits
    // are "12345", the exponent 3 and the scale 4, which puts the point after "1234".
    int scale = exponent + 1;
    int limit = std::max<int>(int(digits.size()), width);
    std::string out = sign;
    // For a double, 1e14 has scale 15 and stays plain, while 1e15 has scale 16 and becomes
    // "1E+15". At the small end 0.00012 has scale -3 and stays plain, while 0.00001 has scale -4
    // and becomes "1E-05".
    if (scale > limit || scale < -3) {
        out += digits[0];
        if (digits.size() > 1) out += decimal + digits.substr(1);
        int a = std::abs(exponent);
        out += exponent < 0 ? "E-" : "E+";
        // The exponent has at least two digits.
        if (a < 10) out += '0';
        out += std::to_string(a);
    } else if (scale <= 0) {
        // A scale of zero or less means leading zeros after the point: 0.00012 has digits "12" and
        // scale -3, giving "0", the separator, "000" and "12".
        out += "0" + decimal + std::string(size_t(-scale), '0') + digits;
    } else if (size_t(scale) >= digits.size()) {
        // Whole numbers get back the zeros the shortest form dropped: 500 has digits "5" and scale
        // 3, so "00" is added.
        out += digits + std::string(size_t(scale) - digits.size(), '0');
    } else {
        out += digits.substr(0, size_t(scale)) + decimal + digits.substr(size_t(scale));
    }
    return out;
}

}  // namespace

std::string Culture::toText(double value) const {
    const Impl& c = *impl_;
    return generalText(value, 15, c.decimal, c.minus, c.nan, c.infinity);
}

std::string Culture::toText(float value) const {
    const Impl& c = *impl_;
    return generalText(value, 7, c.decimal, c.minus, c.nan, c.infinity);
}

std::string Culture::integerText(std::int64_t value) const {
    if (value >= 0) return std::to_string(value);
    // The text is made first and its ASCII minus replaced, so the value is never negated; negating
    // the smallest 64-bit integer would overflow.
    std::string digits = std::to_string(value);
    return impl_->minus + digits.substr(1);
}

std::string Culture::formatDate(const DateTime& value, std::string_view pattern) const {
    return impl_->withDateFormat(toIcuPattern(pattern), [&](icu::SimpleDateFormat& f) {
        icu::UnicodeString out;
        f.format(toUDate(value), out);
        return utf8(out);
    });
}

std::string Culture::generalPattern() const { return impl_->general; }

std::string Culture::formatGeneral(const DateTime& value) const {
    // The stored pattern is already in ICU letters, so unlike formatDate it is not translated.
    return impl_->withDateFormat(impl_->general, [&](icu::SimpleDateFormat& f) {
        icu::UnicodeString out;
        f.format(toUDate(value), out);
        return utf8(out);
    });
}

std::optional<DateTime> Culture::parseDate(std::string_view text, std::string_view pattern) const {
    return impl_->parseIcu(text, toIcuPattern(pattern));
}

std::optional<DateTime> Culture::parseDateTime(std::string_view text) const {
    // The first pattern that fits the whole text wins, so the culture's own order of day and month
    // is tried before the fixed forms. These are ICU patterns and go to parseIcu as they are.
    for (const std::string& p : {impl_->general, impl_->shortDate, std::string("dd MMM yyyy"),
                                 std::string("yyyy-MM-dd"), std::string("yyyy-MM-dd HH:mm:ss")}) {
        if (auto d = impl_->parseIcu(text, p)) return d;
    }
    return std::nullopt;
}

namespace {

// Sign and digits of an integer text; false when it is not one.
bool splitInteger(std::string_view text, const std::string& minus, const std::string& plus,
                  bool& negative, std::string_view& digits) {
    std::string_view s = trim(text);
    negative = false;
    // The culture's own sign comes first because it may differ from the ASCII one, such as U+2212;
    // the ASCII signs are accepted in every culture.
    if (startsWith(s, minus)) {
        negative = true;
        s.remove_prefix(minus.size());
    } else if (startsWith(s, "-")) {
        negative = true;
        s.remove_prefix(1);
    } else if (startsWith(s, plus)) {
        s.remove_prefix(plus.size());
    } else if (startsWith(s, "+")) {
        s.remove_prefix(1);
    }
    // A sign with nothing after it is not a number.
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    // A view into the caller's text, valid only as long as that text is.
    digits = s;
    return true;
}

template <class I>
std::optional<I> parseInteger(std::string_view text, const std::string& minus,
                              const std::string& plus) {
    bool negative;
    std::string_view digits;
    if (!splitInteger(text, minus, plus, negative, digits)) return std::nullopt;
    unsigned long long magnitude = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Digits beyond the unsigned 64-bit range end here, before the checks against I.
    if (res.ec != std::errc{}) return std::nullopt;
    using L = std::numeric_limits<I>;
    if (negative) {
        // The negative side reaches one further: for 32 bits, 2147483648 is allowed with a minus
        // and refused without.
        if (magnitude > (unsigned long long)L::max() + 1ULL) return std::nullopt;
        // Subtracting one before the negation and one after reaches the minimum without overflow:
        // 2147483648 becomes -2147483647 - 1. For "-0" the unsigned subtraction wraps, converts to
        // -1, and the result is 0.
        return I(-(long long)(magnitude - 1) - 1);
    }
    if (magnitude > (unsigned long long)L::max()) return std::nullopt;
    return I(magnitude);
}

}  // namespace

std::optional<std::int32_t> Culture::parseInt32(std::string_view text) const {
    return parseInteger<std::int32_t>(text, impl_->minus, impl_->plus);
}

std::optional<std::int64_t> Culture::parseInt64(std::string_view text) const {
    return parseInteger<std::int64_t>(text, impl_->minus, impl_->plus);
}

std::optional<double> Culture::parseDouble(std::string_view text) const {
    const Impl& c = *impl_;
    std::string_view s = trim(text);
    bool negative = false;
    if (startsWith(s, c.minus)) {
        negative = true;
        s.remove_prefix(c.minus.size());
    } else if (startsWith(s, "-")) {
        negative = true;
        s.remove_prefix(1);
    } else if (startsWith(s, c.plus)) {
        s.remove_prefix(c.plus.size());
    } else if (startsWith(s, "+")) {
        s.remove_prefix(1);
    }
    // The sign is kept apart and multiplied in at the end, so it also reaches infinities and zero.
    double sign = negative ? -1.0 : 1.0;
    // Names are compared before the digit loop, which would refuse their letters. A sign in front
    // of NaN is accepted and has no effect.
    if (s == c.nan || equalsIgnoreCase(s, "NaN")) return std::numeric_limits<double>::quiet_NaN();
    if (s == c.infinity || s == "∞" || equalsIgnoreCase(s, "Infinity"))
        return sign * std::numeric_limits<double>::infinity();

    // Rewrite into plain ASCII: digits, '.', exponent; group separators dropped
    // (anywhere before the decimal point, as the original platform allows).
    bool spaceGroups = c.group == "\u00a0" || c.group == "\u202f";
    // In de-DE, "1.234,5" loses its dot as a group separator and has its comma turned into a
    // point, so this ends up as "1234.5".
    std::string ascii;
    bool seenPoint = false, seenExponent = false, seenDigit = false;
    // These positions count mantissa digits and serve only to tell huge from tiny values when the
    // conversion goes out of range.
    int intDigits = 0, firstNonZero = -1, mantissaDigits = 0;
    while (!s.empty()) {
        char ch = s.front();
        if (ch >= '0' && ch <= '9') {
            ascii += ch;
            if (!seenExponent) {
                if (ch != '0' && firstNonZero < 0) firstNonZero = mantissaDigits;
                ++mantissaDigits;
                if (!seenPoint) ++intDigits;
                seenDigit = true;
            }
            s.remove_prefix(1);
        } else if (!seenPoint && !seenExponent && startsWith(s, c.decimal)) {
            ascii += '.';
            seenPoint = true;
            s.remove_prefix(c.decimal.size());
        } else if (!seenPoint && !seenExponent && seenDigit &&
                   (startsWith(s, c.group) || (spaceGroups && ch == ' '))) {
            // Where the culture groups with a no-break space, a typed plain space is accepted too
            // and is one byte long, unlike the symbol itself.
            s.remove_prefix(ch == ' ' ? 1 : c.group.size());
        } else if (!seenExponent && seenDigit && (ch == 'e' || ch == 'E')) {
            ascii += 'e';
            seenExponent = true;
            s.remove_prefix(1);
            // A culture's own minus sign in the exponent is rewritten as ASCII, the only form
            // from_chars reads.
            if (startsWith(s, c.minus) && c.minus != "-") {
                ascii += '-';
                s.remove_prefix(c.minus.size());
            } else if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
                ascii += s.front();
                s.remove_prefix(1);
            }
        } else {
            return std::nullopt;
        }
    }
    // Refuses empty text, a lone sign and a lone decimal separator.
    if (!seenDigit) return std::nullopt;
    double value = 0;
    auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // An exponent without digits stops the conversion early: for "1e" only "1" is read, so the
    // text is refused.
    if (res.ptr != ascii.data() + ascii.size()) return std::nullopt;
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the double range: infinity for huge magnitudes, zero for tiny ones.
        long exponent = 0;
        if (size_t e = ascii.find('e'); e != std::string::npos)
            std::from_chars(ascii.data() + e + 1 + (ascii[e + 1] == '+'),
                            ascii.data() + ascii.size(), exponent);
        // Places the first non-zero digit relative to the decimal point. "1e400" gives 1 - 0 + 400
        // = 401, so infinity; "0.001e-400" gives 1 - 3 - 400 = -402, so zero. A mantissa of zeros
        // only gets -1 and is zero as well.
        long magnitude = firstNonZero < 0 ? -1 : intDigits - firstNonZero + exponent;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (res.ec != std::errc{}) {
        return std::nullopt;
    }
    return sign * value;
}

// Only the two words are accepted; "1", "yes" and empty text give nullopt.
std::optional<bool> Culture::parseBool(std::string_view text) {
    std::string_view s = trim(text);
    if (equalsIgnoreCase(s, "true")) return true;
    if (equalsIgnoreCase(s, "false")) return false;
    return std::nullopt;
}

double roundTo(double value, int digits) {
    if (digits < 0) digits = 0;
    if (digits > 15) digits = 15;
    // Doubles this large have no fractional part, so there is nothing to round; NaN and infinities
    // also come back unchanged.
    if (!std::isfinite(value) || std::fabs(value) >= 1e16) return value;
    double power = 1;
    for (int i = 0; i < digits; ++i) power *= 10;
    double scaled = value * power;
    // floor() goes down for negative values too, so the fraction is never negative and one
    // comparison serves both signs.
    double lower = std::floor(scaled);
    double fraction = scaled - lower;
    // On a tie the even neighbour is taken. With no digits, 2.5 has lower 2, which is even, and
    // gives 2; -2.5 has lower -3, which is odd, and gives -2.
    double rounded = fraction > 0.5   ? lower + 1
                     : fraction < 0.5 ? lower
                                      : (std::fmod(lower, 2.0) == 0 ? lower : lower + 1);
    return rounded / power;
}

}  // namespace engine
