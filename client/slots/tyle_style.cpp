/*
 * Converts symbol kinds to and from text through one shared table.
 */
#include "slots/tyle_style.h"

#include <array>

namespace tarvolo::slots {

namespace {
// Indexed by enum value, so the order must match TyleStyle and a new kind needs its name at its
// own number.
constexpr std::array<std::string_view, 5> kNames = {"Normal", "Scatter", "Wild", "Bonus", "Other"};
}

std::string_view tyleStyleName(TyleStyle style) {
    int i = static_cast<int>(style);
    if (i < 0 || i >= int(kNames.size())) return "?";
    return kNames[i];
}

std::optional<TyleStyle> parseTyleStyle(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<TyleStyle>(i);
    return std::nullopt;
}

}  // namespace tarvolo::slots
