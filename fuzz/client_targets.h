#pragma once
// The client's parsers of outside input, one entry per fuzz target, as in fuzz_targets.h: each
// takes any bytes, must never crash, hang, leak or trip a sanitizer, and returns 0. The
// libFuzzer programs and the client's corpus test (tests/host) call the same functions.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvolo::fuzz {

// A content file read by every loader of the game's TOML content: the wheel's prizes, a slot
// game's symbols, pays, rules and features, and the build settings.
int content(const uint8_t* data, size_t size);
// A play script run line by line on the demo scene of a fresh engine: its first 100 lines,
// frames of 0.1 s, at most 2 s of game time per command. `screenshot` and `pick` lines, which
// write and read files the script names, are left out.
int playScript(const uint8_t* data, size_t size);

// The entry of a client target by its corpus folder name; nullptr when unknown.
using ClientEntry = int (*)(const uint8_t*, size_t);
ClientEntry clientEntryNamed(std::string_view name);

}  // namespace tarvolo::fuzz
