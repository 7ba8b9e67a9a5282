/*
 * Checks the text fields of a ranking post. The name and credit checks share `textProblem`, which
 * walks the text with `forEachCodePoint` so that limits count characters and not bytes. The
 * problem functions return an empty string for a good value and otherwise a message for the
 * sender.
 */
#include "server/ranking/ranking_fields.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "server/ranking/device_registry.h"

namespace ranking {

namespace {

// Decodes `text` as UTF-8 (shortest forms, no surrogates); false when it is not.
template <class Fn>
bool forEachCodePoint(std::string_view text, Fn&& fn) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0;
        int extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return false;
        }
        // The last byte of the sequence must lie inside the text.
        if (i + size_t(extra) >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The least value for each number of extra bytes, which rules out overlong forms: C0 AF
        // decodes to 0x2F, below 0x80, and is refused, while C3 A9 gives 0xE9 and passes.
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        // Called as the walk goes, so a caller may have seen code points of a text that then
        // proves invalid.
        fn(cp);
        i += size_t(extra) + 1;
    }
    return true;
}

bool isControl(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

std::string textProblem(std::string_view text, size_t maxCharacters, const char* what) {
    size_t count = 0;
    bool control = false, visible = false;
    if (!forEachCodePoint(text, [&](std::uint32_t cp) {
            ++count;
            // U+2028 and U+2029 are line and paragraph separators, refused with the controls
            // because they too break a line.
            control = control || isControl(cp) || cp == 0x2028 || cp == 0x2029;
            visible = visible || cp != ' ';
        }))
        return std::string(what) + " must be UTF-8 text";
    if (control) return std::string(what) + " must not hold control characters";
    if (count == 0 || !visible) return std::string(what) + " must not be empty";
    if (count > maxCharacters)
        return std::string(what) + " may be at most " + std::to_string(maxCharacters) +
               " characters long";
    return "";
}

}  // namespace

bool validGameName(std::string_view game) {
    // The length is in bytes, which equals characters here as only ASCII passes.
    return !game.empty() && game.size() <= 64 && std::all_of(game.begin(), game.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '_' || c == '-';
    });
}

std::string nameProblem(std::string_view name) {
    return textProblem(name, kMaxNameCharacters, "name");
}

std::string creditProblem(std::string_view credit) {
    return textProblem(credit, kMaxCreditCharacters, "credit");
}

std::string avatarProblem(std::string_view avatar, std::string_view device) {
    if (avatar == device) return "";
    int index = 0;
    auto [end, ec] = std::from_chars(avatar.data(), avatar.data() + avatar.size(), index);
    // The number must use up the whole text, so "12x" fails, and so does "07" for its leading
    // zero; "0" and "-1" pass.
    if (!avatar.empty() && ec == std::errc() && end == avatar.data() + avatar.size() &&
        index >= -1 && index <= 9999 && (avatar.size() == 1 || avatar[0] != '0'))
        return "";
    return "avatar must be a built-in avatar number or the device's own identifier";
}

}  // namespace ranking
