#pragma once
// Files that are replaced whole or not at all: the new bytes go to a temporary
// file in the same folder, are flushed to disk, and then renamed over the old
// file (and the folder is flushed too). A crash at any point leaves either the
// old file or the complete new one; at worst a stray temporary file remains,
// which the next write or cleanStrayTemps() removes.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Called with the written temporary file just before the rename; returning
// false stops there as a crash would (tests use it). Empty = no hook.
using BeforeRenameHook = std::function<bool(const std::filesystem::path& temp)>;

// Replaces `path` with `bytes` atomically, creating its folder when needed.
// Returns "" on success, else the error text (the old file is then untouched).
std::string writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                const BeforeRenameHook& beforeRename = {});

// The whole file as bytes; nullopt when it does not exist or cannot be read (*error says which).
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         std::string* error = nullptr);

// Removes temporary files that an interrupted write of `path` left behind; returns how many.
int cleanStrayTemps(const std::filesystem::path& path);

}  // namespace engine
