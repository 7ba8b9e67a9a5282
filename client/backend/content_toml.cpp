#include "backend/content_toml.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace tarvolo {
namespace {

// The line of the first character outside the ASCII range that stands neither in a quoted
// text nor in a comment, or 0. TOML allows none there, and toml++ 3.3 reaches undefined
// behaviour on many of them (U+00A1 to U+0499 among others) while it looks for whitespace.
int strayNonAsciiLine(std::string_view text) {
    enum { Plain, Comment, Basic, Literal, MultiBasic, MultiLiteral } state = Plain;
    int line = 1;
    auto at = [&](size_t i, std::string_view s) { return text.substr(i, s.size()) == s; };
    // Past the closing three quotes of a multi-line text, which may end in one or two quotes of
    // its own before them.
    auto closeMulti = [&](size_t& i, char quote) {
        i += 2;
        for (int extra = 0; extra < 2 && i + 1 < text.size() && text[i + 1] == quote; ++extra) ++i;
    };
    for (size_t i = at(0, "\xEF\xBB\xBF") ? 3 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            if (state == Comment || state == Basic || state == Literal) state = Plain;
            continue;
        }
        switch (state) {
            case Plain:
                if (c == '#') {
                    state = Comment;
                } else if (c == '"' || c == '\'') {
                    const bool multi = at(i, c == '"' ? "\"\"\"" : "'''");
                    state =
                        c == '"' ? (multi ? MultiBasic : Basic) : (multi ? MultiLiteral : Literal);
                    if (multi) i += 2;
                } else if (static_cast<unsigned char>(c) >= 0x80) {
                    return line;
                }
                break;
            case Comment:
                break;
            case Basic:
            case MultiBasic:
                if (c == '\\') {
                    if (i + 1 < text.size() && text[i + 1] == '\n') ++line;
                    ++i;
                } else if (state == Basic ? c == '"' : at(i, "\"\"\"")) {
                    if (state == MultiBasic) closeMulti(i, '"');
                    state = Plain;
                }
                break;
            case Literal:
            case MultiLiteral:
                if (state == Literal ? c == '\'' : at(i, "'''")) {
                    if (state == MultiLiteral) closeMulti(i, '\'');
                    state = Plain;
                }
                break;
        }
    }
    return 0;
}

}  // namespace

std::optional<toml::table> parseContentToml(std::string_view text, std::string* error) {
    if (int line = strayNonAsciiLine(text)) {
        *error = "line " + std::to_string(line) +
                 ": a character outside the ASCII range may only stand in a quoted text or a "
                 "comment";
        return std::nullopt;
    }
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& e) {
        *error =
            "line " + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
        return std::nullopt;
    }
}

std::optional<toml::table> readContentToml(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": file not found";
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = path + ": cannot be read";
        return std::nullopt;
    }
    auto table = parseContentToml(text, error);
    if (!table) *error = path + ": " + *error;
    return table;
}

}  // namespace tarvolo
