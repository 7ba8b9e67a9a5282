#include "slots/ranking/jackpot_exchange.h"

#include "engine/core/log.h"

namespace tarvolo::slots {

namespace {
// Until the web layer lands every exchange ends at once with an error.
class FailedPost final : public JackpotPost {
public:
    bool isDone() const override { return true; }
    std::string text() const override { return ""; }
    std::string error() const override { return "web requests are not available"; }
};
}  // namespace

std::shared_ptr<JackpotPost> postJackpot(const std::string& baseUrl, const std::string& gameID,
                                         int add, bool isJackpot) {
    return std::make_shared<FailedPost>();
}

}  // namespace tarvolo::slots
