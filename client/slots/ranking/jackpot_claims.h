#pragma once
// Jackpot claims kept on the device: a five-wild spin's claim on its game's pot
// is stored before it is sent, and sent again with the same claim id until the
// server has answered it, across scenes and restarts. The server answers a
// repeated id with its first answer and pays the pot once.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvolo::slots {

inline constexpr const char* kJackpotClaimsKey = "jackpotClaims";

struct JackpotClaim {
    std::string claimId;    // 32 lower-case hexadecimal characters
    std::string game;       // the pot's game ("Game", "Game2", "Game3")
    std::int64_t spin = 0;  // the slot spin that won it (ledger id)
};

// A fresh claim id from the system's entropy source (not the game's seeded streams).
std::string newJackpotClaimId();
// The claims stored in the preference "jackpotClaims" (one "claimId game spin" a
// line); malformed lines are logged and left out.
std::vector<JackpotClaim> storedJackpotClaims();
// Replaces the stored claims; the caller saves the preferences (with the balance).
void storeJackpotClaims(const std::vector<JackpotClaim>& claims);

}  // namespace tarvolo::slots
