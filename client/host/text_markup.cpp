/*
 * Turns label text with rich-text tags into Pango markup that stays well formed whatever the
 * input. Text is scanned once: a recognised opening tag is replaced and remembered on a stack, a
 * closing tag unwinds that stack, and other characters are escaped. Colour values go through a
 * separate normaliser, which signals an unusable value with an empty string, and the tag then
 * shows as plain text.
 */
#include "host/text_markup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

namespace tarvolo::host {

namespace {

void appendEscaped(std::string& out, char c) {
    switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
    }
}

// True for an empty view as well, so callers check the length first. The cast matters because the
// ctype functions are undefined for negative char values.
bool isHex(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Removes one matching pair only; a lone quote or a mismatched pair is left as it is.
std::string_view trimQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

// Gives # plus six or eight hex digits, or an empty string when the value is not understood. Names
// match in any letter case.
std::string colorValue(std::string_view value) {
    value = trimQuotes(value);
    if (!value.empty() && value.front() == '#') {
        std::string_view hex = value.substr(1);
        if ((hex.size() == 6 || hex.size() == 8) && isHex(hex)) return std::string(value);
        // Short forms double each digit: #f80 becomes #ff8800, and a fourth digit becomes the
        // alpha pair.
        if ((hex.size() == 3 || hex.size() == 4) && isHex(hex)) {
            std::string full = "#";
            for (char c : hex) full += std::string(2, c);
            return full;
        }
        return {};
    }
    // The colour names rich text accepts.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> names{{
        {"aqua", "#00FFFF"},    {"black", "#000000"},     {"blue", "#0000FF"},
        {"brown", "#A52A2A"},   {"cyan", "#00FFFF"},      {"darkblue", "#0000A0"},
        {"fuchsia", "#FF00FF"}, {"green", "#008000"},     {"grey", "#808080"},
        {"gray", "#808080"},    {"lightblue", "#ADD8E6"}, {"lime", "#00FF00"},
        {"magenta", "#FF00FF"}, {"maroon", "#800000"},    {"navy", "#000080"},
        {"olive", "#808000"},   {"orange", "#FFA500"},    {"purple", "#800080"},
        {"red", "#FF0000"},     {"white", "#FFFFFF"},
    }};
    std::string key = lower(value);
    if (key == "yellow") return "#FFFF00";
    if (key == "silver") return "#C0C0C0";
    if (key == "teal") return "#008080";
    for (auto& [n, hex] : names)
        if (n == key) return std::string(hex);
    return {};
}

// With richText off, tags are escaped like other text. Tag names match exactly, so an upper-case B
// is shown literally. sizeScale multiplies size tags only.
std::string toPangoMarkup(std::string_view text, bool richText, double sizeScale) {
    std::string out;
    out.reserve(text.size() + 16);
    // Open spans, so a stray closing tag never closes the wrong element and
    // every span still open at the end is closed.
    std::vector<std::string> open;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (richText && c == '<') {
            // The nearest closing bracket may belong to a later tag. The text between then matches
            // nothing, only this bracket is escaped, and the scan still finds the real tag further
            // on.
            size_t close = text.find('>', i + 1);
            if (close != std::string_view::npos) {
                std::string_view tag = text.substr(i + 1, close - i - 1);
                std::string replacement;
                bool handled = false;
                if (tag == "b" || tag == "i") {
                    replacement = "<" + std::string(tag) + ">";
                    open.emplace_back(tag);
                    handled = true;
                } else if (tag.starts_with("color=")) {
                    std::string v = colorValue(tag.substr(6));
                    if (!v.empty()) {
                        replacement = "<span foreground=\"" + v.substr(0, 7) + "\"";
                        // Nine characters means an alpha pair is present. It is widened to 16
                        // bits, so 80 hex gives 128 * 257 = 32896, and 00 is raised to 1 because
                        // Pango's range starts there.
                        if (v.size() == 9) {
                            unsigned a = 255;
                            std::from_chars(v.data() + 7, v.data() + 9, a, 16);
                            replacement += " fgalpha=\"" +
                                           std::to_string(std::max(1u, a * 65535u / 255u)) + "\"";
                        }
                        replacement += ">";
                        open.emplace_back("color");
                        handled = true;
                    }
                } else if (tag.starts_with("size=")) {
                    std::string_view v = trimQuotes(tag.substr(5));
                    double px = 0;
                    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), px);
                    // The whole value must be a positive number, so 20px or 50% leaves the tag as
                    // visible text.
                    if (ec == std::errc{} && p == v.data() + v.size() && px > 0) {
                        // The context runs at 72 dpi, so a point is a pixel.
                        long size = std::lround(px * sizeScale * 1024);
                        // Pango sizes are in 1024ths of a point: 24 at scale 0.5 gives 12288.
                        replacement = "<span size=\"" + std::to_string(std::max(1L, size)) + "\">";
                        open.emplace_back("size");
                        handled = true;
                    }
                } else if (tag == "/b" || tag == "/i" || tag == "/color" || tag == "/size") {
                    std::string name(tag.substr(1));
                    // Searching from the top finds the innermost open tag of that name.
                    auto it = std::find(open.rbegin(), open.rend(), name);
                    if (it != open.rend()) {
                        // Close everything opened after it, then reopen nothing: rich text
                        // nests properly in practice; a crossed pair just ends early.
                        size_t keep = size_t(std::distance(it, open.rend())) - 1;
                        while (open.size() > keep) {
                            const std::string& top = open.back();
                            out += (top == "b" || top == "i") ? "</" + top + ">"
                                                              : std::string("</span>");
                            open.pop_back();
                        }
                    }
                    // A closing tag without a partner is dropped, not shown.
                    i = close;
                    continue;
                }
                if (handled) {
                    out += replacement;
                    i = close;
                    continue;
                }
            }
        }
        appendEscaped(out, c);
    }
    // Innermost first, as the markup must nest.
    while (!open.empty()) {
        const std::string& top = open.back();
        out += (top == "b" || top == "i") ? "</" + top + ">" : std::string("</span>");
        open.pop_back();
    }
    return out;
}

}  // namespace tarvolo::host
