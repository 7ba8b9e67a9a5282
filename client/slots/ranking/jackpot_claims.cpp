/*
 * Converts pending claims to preference text and back. Fields are separated by spaces and claims
 * by line ends, so neither an id nor a game name may contain white space, and both directions must
 * keep the same field order.
 */
#include "slots/ranking/jackpot_claims.h"

#include <algorithm>
#include <sstream>

#include "engine/core/log.h"
#include "engine/device/preferences.h"
#include "engine/device/random.h"

namespace tarvolo::slots {

std::string newJackpotClaimId() { return engine::entropyHexId(); }

std::vector<JackpotClaim> storedJackpotClaims() {
    std::vector<JackpotClaim> claims;
    std::istringstream lines(engine::Preferences::get().getString(kJackpotClaimsKey, ""));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        JackpotClaim c;
        // A missing field or a spin that is no number fails the extraction; one bad line does not
        // stop the later ones.
        if (!(fields >> c.claimId >> c.game >> c.spin) || !engine::isEntropyHexId(c.claimId)) {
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
