#include "backend/content_toml.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace tarvolo {
namespace {

// The code point of the UTF-8 sequence at text[i] and its length; nullopt when it is not one
// (a stray continuation byte, a cut or overlong sequence, a surrogate, past U+10FFFF).
std::optional<std::pair<char32_t, size_t>> codePointAt(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return std::nullopt;
    char32_t c = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return std::pair{c, length};
}

// The same document in ASCII alone, or nullopt with *error ("line N: why"). Every character
// outside ASCII in a quoted text becomes its \U escape (a literal text becomes the quoted text of
// the same value), and in a comment a space. TOML allows such characters nowhere else, and
// toml++ 3.3 reaches undefined behaviour on many of them (U+00A1 to U+0499 among others) when
// it meets them outside a text, also in malformed files where it reads a quote as part of a
// bare value: so the parser is only ever given ASCII.
std::optional<std::string> asciiForm(std::string_view text, std::string* error) {
    enum { Plain, Comment, Basic, Literal, MultiBasic, MultiLiteral } state = Plain;
    int line = 1;
    std::string out;
    out.reserve(text.size());
    auto at = [&](size_t i, std::string_view s) { return text.substr(i, s.size()) == s; };
    auto fail = [&](const char* why) -> std::optional<std::string> {
        *error = "line " + std::to_string(line) + ": " + why;
        return std::nullopt;
    };
    // A multi-line text ends at three quotes, after one or two more of its own.
    auto closingRun = [&](size_t i, char quote) {
        size_t n = 0;
        while (n < 5 && i + n < text.size() && text[i + n] == quote) ++n;
        return n;
    };
    for (size_t i = at(0, "\xEF\xBB\xBF") ? 3 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            if (state == Comment || state == Basic || state == Literal) state = Plain;
            out += c;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (state == Plain)
                return fail(
                    "a character outside the ASCII range may only stand in a quoted "
                    "text or a comment");
            auto cp = codePointAt(text, i);
            if (!cp) return fail("not valid UTF-8");
            i += cp->second - 1;
            if (state == Comment) {
                out += ' ';
            } else {
                char escape[12];
                std::snprintf(escape, sizeof escape, "\\U%08X", unsigned(cp->first));
                out += escape;
            }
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
                    out.append(multi ? 3 : 1, '"');
                    if (multi) i += 2;
                    continue;
                }
                break;
            case Comment:
                break;
            case Basic:
            case MultiBasic:
                if (c == '\\' && i + 1 < text.size()) {
                    if (static_cast<unsigned char>(text[i + 1]) >= 0x80)
                        return fail("a backslash before a character outside the ASCII range");
                    if (text[i + 1] == '\n') ++line;
                    out += c;
                    out += text[++i];
                    continue;
                }
                if (state == Basic ? c == '"' : at(i, "\"\"\"")) {
                    const size_t run = state == Basic ? 1 : closingRun(i, '"');
                    out.append(run, '"');
                    i += run - 1;
                    state = Plain;
                    continue;
                }
                break;
            case Literal:
            case MultiLiteral:
                if (state == Literal ? c == '\'' : at(i, "'''")) {
                    const size_t run = state == Literal ? 1 : closingRun(i, '\'');
                    out.append(run - (state == Literal ? 1 : 3), '\'');
                    out.append(state == Literal ? 1 : 3, '"');
                    i += run - 1;
                    state = Plain;
                    continue;
                }
                // The quoted text of the same value.
                if (c == '\\' || c == '"') out += '\\';
                break;
        }
        out += c;
    }
    return out;
}

}  // namespace

std::optional<toml::table> parseContentToml(std::string_view text, std::string* error) {
    auto ascii = asciiForm(text, error);
    if (!ascii) return std::nullopt;
    try {
        return toml::parse(*ascii);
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
