#pragma once
// Turns a label's rich text (<color=…>, <b>, <i>, <size=N>) into Pango markup.
// Everything that is not one of those tags is escaped, so a player's name with
// '<' or '&' shows as typed and can never inject markup.
#include <string>
#include <string_view>

namespace tarvolo::host {

// Pango markup for `text`. With richText false every character is literal.
// `sizeScale` multiplies <size=N> values (the text is drawn scaled).
std::string toPangoMarkup(std::string_view text, bool richText, double sizeScale = 1.0);

// "#RRGGBB" for a colour name the labels use ("red", "yellow"…), or the
// "#RRGGBB[AA]" value itself; empty when the value is not a colour.
std::string colorValue(std::string_view nameOrHex);

}  // namespace tarvolo::host
