/*
 * Decides whether the player's address lies in a blocked range, and lets ads and the survey load
 * when it does not. checkFraudIpAddress starts getIPValues, which reads the list once; its
 * callback hands the reply to isListed, and that tests entry by entry with sameRange. The outcome
 * lands in the shared Utils_::fraudIpDetected and in the ads manager's videoStatus. When the
 * database is closed or the read fails, the task ends with an error and nothing is loaded.
 */
#include "account/check_fraud_ip.h"

#include "backend/utils.h"
#include "earning/max_ads_manager.h"
#include "earning/survey_manager.h"
#include "engine/core/log.h"

namespace tarvolo {
namespace {

// The first two parts of a text split at every ".", or false when it has fewer.
bool firstTwoParts(const std::string& text, std::string_view& first, std::string_view& second) {
    const auto dot = text.find('.');
    if (dot == std::string::npos) return false;
    const auto next = text.find('.', dot + 1);
    // Both views point into text, so they are valid only as long as the caller's string lives.
    first = std::string_view(text).substr(0, dot);
    second = std::string_view(text).substr(
        dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
    return true;
}

}  // namespace

void CheckFraudIP::awake() { Instance = engine::Ref<CheckFraudIP>(this); }

void CheckFraudIP::start() {
    Instance = engine::Ref<CheckFraudIP>(this);
    Utils_::fraudIpDetected = false;
}

void CheckFraudIP::onDestroy() {
    // Leaves Instance alone when another object has taken it over since.
    if (Instance.get() == this) Instance.reset();
}

bool CheckFraudIP::sameRange(const std::string& address, const std::string& entry) {
    std::string_view a1, a2, e1, e2;
    if (!firstTwoParts(address, a1, a2) || !firstTwoParts(entry, e1, e2)) return false;
    return a1 == e1 && a2 == e2;
}

bool CheckFraudIP::isListed(const std::string& address, const sdk::db::DataSnapshot& list) {
    const long long count = list.exists() ? list.childrenCount() : 0;
    for (long long i = 1; i <= count; ++i) {
        const auto entry = list.child("ip_" + std::to_string(i));
        if (!entry.exists()) continue;
        if (sameRange(address, entry.valueText())) return true;
    }
    return false;
}

void CheckFraudIP::checkFraudIpAddress() {
    getIPValues().then([](const engine::Task<void>& t) {
        if (t.isFaulted()) engine::logWarning("fraud IP check: " + t.error());
    });
}

engine::Task<void> CheckFraudIP::getIPValues() {
    engine::TaskSource<void> done;
    if (!Utils_::dbReference.isValid()) {
        done.setError("the database is not open; no ads and no survey until the check can run");
        return done.task();
    }
    engine::Ref<CheckFraudIP> self(this);
    Utils_::dbReference.child(Utils_::FraudIpsTable)
        .getValueAsync()
        .then([done, self](const engine::Task<sdk::db::DataSnapshot>& read) mutable {
            if (!read.isCompleted()) {
                // The comparison could not run: nobody earns until it can.
                if (auto* ads = MaxAdsManager::Instance.get())
                    ads->videoStatus = "No Video Available, Try again later.";
                done.setError("reading the blocked address list failed: " +
                              (read.isFaulted() ? read.error() : std::string("cancelled")));
                return;
            }
            if (!self.get()) {
                done.setError("the check left the scene before the list arrived");
                return;
            }
            if (isListed(Utils_::ipAddress, read.result())) {
                Utils_::fraudIpDetected = true;
                if (auto* ads = MaxAdsManager::Instance.get())
                    ads->videoStatus = "No Video Available, Try again later.";
            }
            // Tests the shared flag, not just this reading, so a hit from an earlier check still
            // withholds both loads.
            if (!Utils_::fraudIpDetected) {
                if (auto* ads = MaxAdsManager::Instance.get()) ads->loadAds();
                if (auto* surveys = SurveyManager::Instance.get()) surveys->loadSurvey();
            }
            // A blocked address also ends in success; an error means only that the check could not
            // be made.
            done.setResult();
        });
    return done.task();
}

}  // namespace tarvolo
