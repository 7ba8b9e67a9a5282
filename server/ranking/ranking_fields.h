#pragma once
// Checks of the form fields the ranking scripts take from devices. Each returns
// an English reason, or "" when the value may be stored.
#include <string>
#include <string_view>

namespace ranking {

inline constexpr size_t kMaxNameCharacters = 32;
inline constexpr size_t kMaxCreditCharacters = 32;

// A game name that may become a folder name: 1 to 64 letters, digits, '_' or '-'.
bool validGameName(std::string_view game);
// A player name: valid UTF-8, 1 to kMaxNameCharacters characters, not only spaces, no
// control characters. Stored and sent back exactly as given.
std::string nameProblem(std::string_view name);
// The slot money as the device shows it: 1 to kMaxCreditCharacters characters without
// control characters.
std::string creditProblem(std::string_view credit);
// A built-in avatar index from -1 to 9999 as decimal text, or the device's own identifier
// (its uploaded picture).
std::string avatarProblem(std::string_view avatar, std::string_view device);

}  // namespace ranking
