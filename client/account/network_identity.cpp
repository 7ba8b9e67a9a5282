// The geo-IP lookup and the country gate, run on the main screen controller:
// the player's public address, country, city and network operator are stored,
// written and logged, and decide whether the player may earn at all.
#include <boost/json.hpp>

#include "account/check_fraud_ip.h"
#include "app/game_controller.h"
#include "backend/utils.h"
#include "earning/max_ads_manager.h"
#include "earning/survey_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/net/web_request.h"
#include "sdk/analytics/analytics.h"

namespace tarvolo {
namespace {

// A geo-IP service that neither answers nor refuses counts as unreachable after this.
constexpr double kLookupTimeoutSeconds = 15;

std::string asText(const boost::json::value& v) {
    if (v.is_string()) return std::string(v.as_string());
    if (v.is_null()) return {};
    return boost::json::serialize(v);
}

}  // namespace

std::string GameController::getIpFromJSON(const std::string& reply) {
    boost::system::error_code ec;
    const auto doc = boost::json::parse(reply, ec);
    if (ec || !doc.is_object()) {
        // Not a JSON object: the address stays the whole reply text.
        engine::logWarning(
            "GetIPRequest: the reply is not a JSON object; keeping it as the address");
        return Utils_::ipAddress;
    }
    const auto& o = doc.as_object();
    // Applied in this order, so "query", "countryCode" and "org" win over their pairs.
    const std::pair<const char*, std::string*> members[] = {
        {"ip", &Utils_::ipAddress},
        {"query", &Utils_::ipAddress},
        {"country", &Utils_::country},
        {"country_code", &Utils_::countryCode},
        {"countryCode", &Utils_::countryCode},
        {"city", &Utils_::city},
        {"organization", &Utils_::organization},
        {"org", &Utils_::organization},
    };
    for (const auto& [name, target] : members)
        if (const auto* v = o.if_contains(name)) *target = asText(*v);
    return Utils_::ipAddress;
}

engine::Routine GameController::GetIPRequest(std::string address) {
    auto request = engine::net::WebRequest::get(address);
    request.setTimeout(kLookupTimeoutSeconds).send();
    co_await engine::net::untilDone(request);

    if (request.result() == engine::net::RequestResult::ConnectionError) {
        engine::logWarning("GetIPRequest: " + address + ": " + request.error());
        if (!isIpRequestFailed) {
            isIpRequestFailed = true;
            startRoutine(GetIPRequest(Utils_::ipAddressAPI_3));
        }
        if (isNetworkErrorDialogEnabled)
            if (auto* dialog = networkErrorAlertDialog.get()) dialog->setActive(true);
        co_return;
    }

    // Any reply counts, an HTTP error status included.
    Utils_::ipAddress = request.text();
    const std::string result = getIpFromJSON(request.text());
    Utils_::updateIpAddress(result).then([](const engine::Task<void>& t) {
        if (t.isFaulted()) engine::logWarning("updateIpAddress failed: " + t.error());
    });
    Utils_::updateLog("ip : " + result);

    if (Utils_::isUnsupportedCountryCheck) {
        for (const auto& name : Utils_::unsupportedCountries) {
            if (Utils_::country == name) {
                Utils_::isUnsupportedCountry = true;
                break;
            }
        }
    }
    if (Utils_::isUnsupportedCountry) {
        engine::logInfo("GetIPRequest: " + Utils_::country +
                        " is not supported; no ads, no survey");
        co_return;
    }

    // Decide only once the fraud switch's first value is in: a reply that came first
    // would otherwise let the player earn without the check.
    if (!isFraudSwitchKnown) co_await engine::WaitUntil{[this] { return isFraudSwitchKnown; }};
    if (Utils_::isFraudIpCheckEnabled || isFraudSwitchUnreadable) {
        if (auto* check = CheckFraudIP::Instance.get())
            check->checkFraudIpAddress();
        else
            engine::logError("GetIPRequest: no fraud check in the scene; no ads and no survey");
    } else {
        if (auto* ads = MaxAdsManager::Instance.get()) ads->loadAds();
        if (auto* surveys = SurveyManager::Instance.get()) surveys->loadSurvey();
    }
    const std::string userIp =
        result.empty() ? Utils_::currentUid() : result + " , " + Utils_::countryCode;
    sdk::analytics::logEvent("ip_address_event", {{"user_ip", userIp}});
}

}  // namespace tarvolo
