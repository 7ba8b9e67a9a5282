/*
 * Accepts a single spelling per event id and takes the offset off again.
 */
#include "server/treedb/event_id.h"

namespace treedb {

std::optional<uint64_t> parseEventId(std::string_view text, uint64_t offset) {
    if (text.empty() || text.size() > 20 || (text[0] == '0' && text.size() > 1))
        return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying: 18446744073709551615 still passes, while the same digits
        // ending in 6 are refused, not wrapped.
        if (v > (UINT64_MAX - digit) / 10) return std::nullopt;
        v = v * 10 + digit;
    }
    if (v < offset) return std::nullopt;
    return v - offset;
}

}  // namespace treedb
