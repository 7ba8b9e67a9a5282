#pragma once
// The parsers of outside input, one entry per fuzz target. Each takes any bytes, must never
// crash, hang, leak or trip a sanitizer, and returns 0. The libFuzzer programs (fuzz/*.cpp,
// built by scripts/run-fuzz) and the corpus test (every file under fuzz/corpus/<target>/,
// in the server tests) call the same functions.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvolo::fuzz {

// A database path, a body (PUT value or PATCH keys) under it, its normal form and text.
int dbBody(const uint8_t* data, size_t size);
// A request target's query string, a form body and an Authorization header.
int query(const uint8_t* data, size_t size);
// A rules document, then reads, writes and validations against a small tree.
int rules(const uint8_t* data, size_t size);
// An event stream's Last-Event-ID.
int eventId(const uint8_t* data, size_t size);
// An id token (signature check, base64url, claims).
int token(const uint8_t* data, size_t size);
// A request to the slot games' services (the jackpot, ranking and avatar-upload forms, chosen
// by the first byte): a Content-Type line, then the body; answered once, never with a 5xx.
int forms(const uint8_t* data, size_t size);

// A content file of the services read by each of their loaders: the geo-IP table (with lookups
// of the addresses it names) and the global settings seed (on a fresh database in memory); and
// the same text as a forwarded-for header behind a trusted proxy, and as an address.
int serverContent(const uint8_t* data, size_t size);

// The entry of a target by its corpus folder name; nullptr when unknown.
using Entry = int (*)(const uint8_t*, size_t);
Entry entryNamed(std::string_view name);

// The corpus folders of the client's targets (client_targets.h), which the client tests replay.
inline constexpr std::string_view kClientTargets[] = {"content", "play_script"};

}  // namespace tarvolo::fuzz
