#pragma once
// The form post of the jackpot exchange ("SLOTs/PHP/jackpot.php"), kept apart
// from the machine so the web layer stays out of the slot headers.
#include <memory>
#include <string>

namespace tarvolo::slots {

inline constexpr const char* kJackpotPath = "SLOTs/PHP/jackpot.php";

// One posted exchange, polled until done.
class JackpotPost {
  public:
    virtual ~JackpotPost() = default;
    virtual bool isDone() const = 0;
    // The reply body ("" before done or on a failure).
    virtual std::string text() const = 0;
    // The failure text ("" on success).
    virtual std::string error() const = 0;
};

// Posts name/add/isJackpot to the jackpot script under `baseUrl` (ending in "/"),
// then claimId (a win's, "" for none), deviceID and, last, the device's secret.
std::shared_ptr<JackpotPost> postJackpot(const std::string& baseUrl, const std::string& gameID,
                                         int add, bool isJackpot, const std::string& claimId = "");

}  // namespace tarvolo::slots
