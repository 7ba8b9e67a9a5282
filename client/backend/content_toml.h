#pragma once
// Reads a designer-edited TOML content file. Every content loader goes through here, so they
// all parse alike and refuse a malformed file with the line and the reason.
#include <optional>
#include <string>
#include <string_view>

// toml++ is used header-only so the game libraries need no extra link step. Its internal
// assertions are off as in a release build: one of them (toml++ 3.3, a table header such as
// "[\n" or "[=") fires on malformed input the parser then refuses cleanly, and would stop a
// debug build of the game on a bad content file.
#define TOML_HEADER_ONLY 1
#define TOML_SHARED_LIB 0
#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/toml.h>

namespace tarvolo {

// The table of a TOML text, or nullopt with *error ("line N: why").
std::optional<toml::table> parseContentToml(std::string_view text, std::string* error);

// The table of a content file, or nullopt with *error ("PATH: why").
std::optional<toml::table> readContentToml(const std::string& path, std::string* error);

}  // namespace tarvolo
