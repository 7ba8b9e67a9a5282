#pragma once
// The kind of a slot symbol: how evaluation treats it.
#include <optional>
#include <string_view>

namespace tarvolo::slots {

enum class TyleStyle : int {
    Normal = 0,   // pays along lines; the only kind drawn as a replacement
    Scatter = 1,  // counted anywhere: two pay, three or more award free spins
    Wild = 2,     // substitutes on lines; five on a line win the jackpot
    Bonus = 3,    // three or more open the bonus feature
    Other = 4,    // one starts the booster
};

// "Normal", "Scatter", ... as content files spell the kinds.
std::string_view tyleStyleName(TyleStyle style);
// The kind named by a content file; nullopt for an unknown name.
std::optional<TyleStyle> parseTyleStyle(std::string_view name);

}  // namespace tarvolo::slots
