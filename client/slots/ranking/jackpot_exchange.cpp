/*
 * Builds the jackpot form, sends it without waiting and returns an object that the caller polls.
 * The optional claim id is the only field whose presence varies.
 */
#include "slots/ranking/jackpot_exchange.h"

#include "engine/device/culture.h"
#include "engine/device/system_info.h"
#include "engine/net/web_request.h"
#include "slots/ranking/device_secret.h"

namespace tarvolo::slots {

namespace {
// Owns the engine's request and forwards the polling calls to it.
class WebPost final : public JackpotPost {
  public:
    explicit WebPost(engine::net::WebRequest request) : request_(std::move(request)) {}
    bool isDone() const override { return request_.isDone(); }
    std::string text() const override { return request_.text(); }
    std::string error() const override { return request_.error(); }

  private:
    engine::net::WebRequest request_;
};
}  // namespace

std::shared_ptr<JackpotPost> postJackpot(const std::string& baseUrl, const std::string& gameID,
                                         int add, bool isJackpot, const std::string& claimId) {
    std::vector<engine::net::FormField> fields = {
        {"name", gameID},
        {"add", std::to_string(add)},
        {"isJackpot", engine::boolText(isJackpot)},
    };
    // Without a claim the field is left out altogether, not sent empty.
    if (!claimId.empty()) fields.push_back({"claimId", claimId});
    fields.push_back({"deviceID", engine::SystemInfo::get().deviceUniqueIdentifier()});
    fields.push_back({"secret", deviceSecret()});
    auto request = engine::net::WebRequest::postForm(baseUrl + kJackpotPath, std::move(fields));
    request.send();
    // The request is already under way when it moves into the wrapper, which owns it from here on.
    return std::make_shared<WebPost>(std::move(request));
}

}  // namespace tarvolo::slots
