#pragma once
// CheckFraudIP: withholds ads and the survey load from players whose address
// lies in a blocked range. The operators' list FraudIps/ip_1 ... ip_N holds
// dotted IPv4 addresses; an entry blocks every address that shares its first
// two dotted parts (a /16 range).
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "sdk/db/data_snapshot.h"

namespace tarvolo {

class CheckFraudIP : public engine::Cloneable<CheckFraudIP> {
  public:
    static inline engine::Ref<CheckFraudIP> Instance;

    void awake() override;
    void start() override;
    void onDestroy() override;

    // Starts the check of the shared ipAddress without waiting for it.
    void checkFraudIpAddress();
    // Reads the list, compares, and loads ads and a survey when the address is not blocked.
    engine::Task<void> getIPValues();

    // Whether a list entry blocks an address: both have at least two dotted parts and
    // the first two are equal. Anything else (an IPv6 address, a text that is no
    // address) is not a match.
    static bool sameRange(const std::string& address, const std::string& entry);
    // Whether the list blocks the address: entries ip_1 ... ip_K are compared in turn,
    // K being the list's number of children; an absent entry is skipped.
    static bool isListed(const std::string& address, const sdk::db::DataSnapshot& list);
};

}  // namespace tarvolo
