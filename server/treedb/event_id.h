#pragma once
// Event ids of the database's event streams.
#include <cstdint>
#include <optional>
#include <string_view>

namespace treedb {

// The write number an event id ("id:" of an event, Last-Event-ID of a reconnect) names, when
// `text` is one of ours: the decimal digits of the number plus `offset`, without leading
// zeros. Ids carry `offset` so they do not tell how many writes were made.
std::optional<uint64_t> parseEventId(std::string_view text, uint64_t offset);

}  // namespace treedb
