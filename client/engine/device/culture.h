#pragma once
// Cultures on ICU: number and date texts, and culture-aware parsing, the way
// the original platform formats them. The current culture is en-US until set.
//
//   Culture::current().format(tokens, "###0")        "12345"
//   Culture::get("de-DE").format(money, "#,##0")     "1.234.567"
//   Culture::current().toText(0.625)                 "0.625" (shortest round trip)
//   Culture::current().formatDate(d, "dd MMM yyyy")  "05 Jan 2024"
//   roundTo(0.625, 2)                                 0.62 (halves to even)
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/device/date_time.h"

namespace engine {

class Culture {
  public:
    // The process's current culture (en-US unless setCurrent chose another).
    static const Culture& current();
    // Makes the named culture ("de-DE") current; false (and no change) for an unknown name.
    static bool setCurrent(std::string_view name);
    // The named culture; unknown names give en-US. Cultures live for the whole process.
    static const Culture& get(std::string_view name);
    // The fixed en-US culture, whatever the current one is.
    static const Culture& enUS();
    // The device's culture tag from the environment (LC_ALL, then LC_NUMERIC, then LANG:
    // "de_DE.UTF-8" gives "de-DE"); "en-US" when none is set or it is C or POSIX.
    static std::string environmentName();

    // The culture's tag, e.g. "de-DE".
    const std::string& name() const { return name_; }
    // The language in English, as the device reports it ("English", "German").
    std::string englishLanguageName() const;

    // A custom numeric format ("###0", "#,##0", "0.00"); halves round away from zero.
    std::string format(double value, std::string_view pattern) const;
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) std::string
        format(I value, std::string_view pattern)
    const { return formatInteger(std::int64_t(value), pattern); }
    // General format: the shortest text that reads back as the same value
    // ("0.625", "5", "1E+21", "1E-05"), with the culture's separators. A float
    // gets the shortest text of the float (0.1f → "0.1").
    std::string toText(double value) const;
    std::string toText(float value) const;
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) std::string toText(I value)
    const { return integerText(std::int64_t(value)); }

    // A date pattern in the culture ("yyyy-MM-dd", "dd MMM yyyy"): the culture's month names.
    std::string formatDate(const DateTime& value, std::string_view pattern) const;
    // The general date-and-time form: "M/d/yyyy h:mm:ss tt" in en-US, the culture's own elsewhere.
    std::string formatGeneral(const DateTime& value) const;
    // The pattern formatGeneral uses (in the platform's letters, e.g. "M/d/yyyy h:mm:ss a").
    std::string generalPattern() const;

    // Parses text in exactly the given date pattern; nullopt when it does not match.
    std::optional<DateTime> parseDate(std::string_view text, std::string_view pattern) const;
    // Parses a date (and time) in any of the culture's usual forms: the general
    // form, its short date, "dd MMM yyyy", "yyyy-MM-dd".
    std::optional<DateTime> parseDateTime(std::string_view text) const;

    // Integer texts: optional surrounding white space and sign, digits only.
    std::optional<std::int32_t> parseInt32(std::string_view text) const;
    std::optional<std::int64_t> parseInt64(std::string_view text) const;
    // Decimal texts with the culture's separators, exponents, "NaN" and infinities.
    std::optional<double> parseDouble(std::string_view text) const;
    // "True"/"False" in any letter case, surrounding white space allowed.
    static std::optional<bool> parseBool(std::string_view text);

    struct Impl;
    explicit Culture(std::unique_ptr<Impl> impl);
    ~Culture();
    Culture(const Culture&) = delete;
    Culture& operator=(const Culture&) = delete;

  private:
    std::string formatInteger(std::int64_t value, std::string_view pattern) const;
    std::string integerText(std::int64_t value) const;
    std::string name_;
    std::unique_ptr<Impl> impl_;
};

// Rounds the way the original platform does: scale by 10^digits, round half to
// even, scale back (0.625 → 0.62, 0.635 → 0.64).
double roundTo(double value, int digits);

// "True" or "False".
inline const char* boolText(bool value) { return value ? "True" : "False"; }

// Sets the current culture for a scope and restores the previous one.
class ScopedCulture {
  public:
    explicit ScopedCulture(std::string_view name) : previous_(Culture::current().name()) {
        Culture::setCurrent(name);
    }
    ~ScopedCulture() { Culture::setCurrent(previous_); }
    ScopedCulture(const ScopedCulture&) = delete;
    ScopedCulture& operator=(const ScopedCulture&) = delete;

  private:
    std::string previous_;
};

}  // namespace engine
