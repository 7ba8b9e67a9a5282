#include "slots/ranking/jackpot_claims.h"

#include <algorithm>
#include <random>
#include <sstream>

#include "engine/core/log.h"
#include "engine/device/preferences.h"

namespace tarvolo::slots {

namespace {
bool hexId(const std::string& s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}
}  // namespace

std::string newJackpotClaimId() {
    std::random_device entropy;
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (int word = 0; word < 4; ++word) {
        std::uint32_t w = entropy();
        for (int k = 0; k < 8; ++k) out += hex[(w >> (k * 4)) & 15];
    }
    return out;
}

std::vector<JackpotClaim> storedJackpotClaims() {
    std::vector<JackpotClaim> claims;
    std::istringstream lines(engine::Preferences::get().getString(kJackpotClaimsKey, ""));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        JackpotClaim c;
        if (!(fields >> c.claimId >> c.game >> c.spin) || !hexId(c.claimId)) {
            engine::logError("jackpot claim \"" + line + "\" does not read; it is dropped");
            continue;
        }
        claims.push_back(std::move(c));
    }
    return claims;
}

void storeJackpotClaims(const std::vector<JackpotClaim>& claims) {
    std::string text;
    for (const auto& c : claims)
        text += c.claimId + " " + c.game + " " + std::to_string(c.spin) + "\n";
    engine::Preferences::get().setString(kJackpotClaimsKey, text);
}

}  // namespace tarvolo::slots
