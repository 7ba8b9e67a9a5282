/*
 * Writes the player's balances, counters, activity log and cash-out requests to the realtime
 * database. The static members are shared state: many writers take some values as arguments and
 * read the rest from the members, so callers bring those members up to date first. Writes start
 * only with an open database and a user id, and balance writes also need that user's record to
 * have been read. Some writers return a task that reports refusal or failure; the others only log
 * it.
 */
#include "backend/utils.h"

#include <boost/json/parse.hpp>
#include <map>

#include "app/game_controller.h"
#include "backend/app_settings.h"
#include "backend/history.h"
#include "backend/platform.h"
#include "backend/record_keys.h"
#include "backend/signed_in_user.h"
#include "backend/task_chain.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "engine/json/json_record.h"
#include "sdk/db/database.h"
#include "wallet/side_menu_controller.h"

namespace tarvolo {
namespace {

using Values = std::map<std::string, boost::json::value>;

std::string key(std::string_view k) { return std::string(k); }

// Why a write cannot start (no database, nobody signed in), or "" when it can.
std::string writeBlocker(const std::string& userId) {
    // The database is checked first, so with both missing the reason names the database. Callers
    // take any non-empty text as a refusal and use it as the log or error message.
    if (!Utils_::dbReference.isValid()) return "the database is not open";
    if (userId.empty()) return "no user is signed in";
    return {};
}

// Starts a partial update and reports a failure in the log, for writers whose callers do not wait.
void fireAndForget(const char* writer, const std::string& userId,
                   sdk::db::DatabaseReference (*node)(const std::string&), Values values) {
    // Checked before node() runs, because the node functions build their path from dbReference.
    if (auto why = writeBlocker(userId); !why.empty()) {
        engine::logWarning(std::string(writer) + " skipped: " + why);
        return;
    }
    // The callback keeps only the writer pointer, not a copy of the text, so pass a string literal
    // that is still there when the reply arrives.
    node(userId).updateChildrenAsync(values).then([writer](const engine::Task<void>& t) {
        if (t.isFaulted()) engine::logWarning(std::string(writer) + " failed: " + t.error());
    });
}

// A balance write: refused (and logged) unless the start-up load has read this user's record.
void fireAndForgetBalances(const char* writer, const std::string& userId, Values values) {
    // This stricter check comes first so that the log names the missing record read; fireAndForget
    // then repeats the basic part.
    if (auto why = Utils_::balanceWriteBlocker(userId); !why.empty()) {
        engine::logWarning(std::string(writer) + " skipped: " + why);
        return;
    }
    fireAndForget(writer, userId, Utils_::userRecord, std::move(values));
}

engine::Task<void> awaitableBalances(const std::string& userId, Values values) {
    // A refusal comes back as a faulted task carrying the reason, so a thenRun chain stops here
    // just as it would for a failed write.
    if (auto why = Utils_::balanceWriteBlocker(userId); !why.empty())
        return engine::Task<void>::fromError(why);
    return Utils_::userRecord(userId).updateChildrenAsync(values);
}

engine::Task<void> awaitable(const std::string& userId,
                             sdk::db::DatabaseReference (*node)(const std::string&),
                             Values values) {
    if (auto why = writeBlocker(userId); !why.empty()) return engine::Task<void>::fromError(why);
    return node(userId).updateChildrenAsync(values);
}

std::string dayOfLog() {
    // The sign-in screen sets the day; a writer used before it (a test, a tool) logs under today.
    return Utils_::today.empty() ? keys::todayKey(engine::DateTime::now()) : Utils_::today;
}

// Path is activity table, user, day. The day comes from Utils_::today when set, while the entry
// key below it carries the current time, so a session running past midnight keeps logging under
// its first day.
sdk::db::DatabaseReference activityNode(const std::string& userId) {
    return Utils_::dbReference.child(Utils_::activityTable).child(userId).child(dayOfLog());
}

// Each call uses up a key from nextActivityKey, so build the entry once per line written.
Values activityEntry(const std::string& activity) {
    return {{keys::nextActivityKey(engine::DateTime::now()), boost::json::value(activity)}};
}

// The three amounts come from the caller, but the three counts are read from the shared members at
// the moment of the call. A count changed afterwards is not part of the update.
Values balances(double points, std::int64_t tokens, std::int32_t spins) {
    return {{key(keys::points), points},
            {key(keys::tokens), tokens},
            {key(keys::spins), spins},
            {key(keys::videoWatchedCount), Utils_::videoWatchedCount},
            {key(keys::spinCount), Utils_::spinCount},
            {key(keys::surveyCompletedCount), Utils_::surveyCompletedCount}};
}

// Numbers inside log text follow the current culture, unlike the date keys, which are fixed to
// en-US.
const engine::Culture& culture() { return engine::Culture::current(); }

}  // namespace

void Utils_::startUp() {
    // Later calls do nothing; use reloadSettings to read the settings again.
    if (started_) return;
    started_ = true;
    reloadSettings();
}

void Utils_::reloadSettings() {
    const auto& s = AppSettings::current();
    webClientId = s.get("webClientId");
    demoSurveyTag = s.get("demoSurveyTag");
    ipAddressAPI_4 = s.get("ipAddressAPI_4");
    ipAddressAPI_3 = s.get("ipAddressAPI_3");
    // Also set here, so that a reload before the first startUp does not lead to a second read.
    started_ = true;
}

void Utils_::resetForTests() {
    auth = nullptr;
    dbReference = {};
    isGoogleSignin = false;
    today.clear();
    videoWatchedCount = totalImprCount = spinCount = surveyCompletedCount = surveyPointsEarned = 0;
    surveyCPA = totalEarned = screenoutCount = 0;
    avgCPM = totalRevenue = 0;
    rating = screenoutPoints = 0;
    ipAddress.clear();
    country.clear();
    countryCode.clear();
    city.clear();
    organization.clear();
    advertisingId.clear();
    unsupportedCountries = {"Pakistan", "South Korea"};
    isUnsupportedCountry = isUnsupportedCountryCheck = isAdDisplayAlready = false;
    isFraudIpCheckEnabled = fraudIpDetected = isReloadSurveyEnabled = noMoreAds = false;
    // With no user named here, balance writes are refused until a record has been read again.
    recordReadFor.clear();
    // Must be cleared before startUp, which would otherwise return at once and leave the settings
    // members as they were.
    started_ = false;
    startUp();
}

std::string Utils_::balanceWriteBlocker(const std::string& userId) {
    if (auto why = writeBlocker(userId); !why.empty()) return why;
    // An id is compared rather than a flag, so a change of account blocks balances too: with the
    // record read for "a", a write for "b" is refused. Without this, counters still at their
    // starting zeros could replace the stored ones.
    if (recordReadFor != userId) return "the player record was not read, so no balance is written";
    return {};
}

void Utils_::updateWheelSpinStarted(const std::string& userId, std::int32_t spins,
                                    std::int64_t prize) {
    // The reduced spins and the pending prize go out in one update, so the record cannot show the
    // spin as used without also holding its prize. The prize stays there until
    // updateWheelSpinCredited removes it.
    fireAndForgetBalances("updateWheelSpinStarted", userId,
                          {{key(keys::spins), spins},
                           {key(keys::spinCount), spinCount},
                           {key(keys::wheelSpinPrize), prize}});
}

void Utils_::updateWheelSpinCredited(const std::string& userId, double points, std::int64_t tokens,
                                     std::int32_t spins) {
    auto values = balances(points, tokens, spins);
    // A null in an update deletes the key. Doing it together with the new balances means the prize
    // is never both credited and still pending in the record.
    values[key(keys::wheelSpinPrize)] = nullptr;
    fireAndForgetBalances("updateWheelSpinCredited", userId, std::move(values));
}

std::string Utils_::currentUid() {
    auto user = currentUser();
    // Signed out gives an empty id, which writeBlocker turns into a refusal.
    return user ? user->UserId : std::string();
}

sdk::db::DatabaseReference Utils_::userRecord(const std::string& userId) {
    return dbReference.child(usersTable).child(userId);
}

void Utils_::initDatabase() { dbReference = sdk::db::Database::defaultInstance().rootReference(); }

void Utils_::updateLog(const std::string& activity) {
    fireAndForget("updateLog", currentUid(), activityNode, activityEntry(activity));
}

engine::Task<void> Utils_::updateLog(const std::string& activity, const std::string& accessToken) {
    // The id is read once and captured, so both writes go to the same player even if the sign-in
    // changes in between. The access token is written only after the log line has been stored.
    const std::string uid = currentUid();
    return thenRun(awaitable(uid, activityNode, activityEntry(activity)), [uid, accessToken] {
        return awaitable(uid, userRecord,
                         {{key(keys::accessToken), boost::json::value(accessToken)}});
    });
}

engine::Task<void> Utils_::updateLogVid(const std::string& activity) {
    return awaitable(currentUid(), activityNode, activityEntry(activity));
}

void Utils_::updateTokens(const std::string& userId, double points, std::int64_t tokens,
                          std::int32_t spins) {
    fireAndForgetBalances("updateTokens", userId, balances(points, tokens, spins));
}

engine::Task<void> Utils_::updateUserPTS(const std::string& userId, double points,
                                         std::int64_t tokens, std::int32_t spins) {
    // Stores the same values as updateTokens, but the caller can wait for the result and sees a
    // refusal as a fault.
    return awaitableBalances(userId, balances(points, tokens, spins));
}

void Utils_::updatePoints(const std::string& userId, double points) {
    fireAndForgetBalances("updatePoints", userId, {{key(keys::points), points}});
}

void Utils_::updateSurveyCount(const std::string& userId, std::int64_t surveyCount) {
    fireAndForget("updateSurveyCount", userId, userRecord,
                  {{key(keys::surveyCompletedCount), surveyCount},
                   {key(keys::surveyPointsEarned), surveyPointsEarned},
                   {key(keys::surveyCPA), surveyCPA}});
    // Logged as 0 when no game controller exists.
    const std::int64_t offered =
        GameController::Instance ? GameController::Instance->surveyPoints : 0;
    updateLog("survey_completed : Points : " + culture().toText(offered) +
              "  Advertising Id : " + advertisingId + " Ip : " + ipAddress);
}

engine::Task<void> Utils_::requestUpdate(const std::string& userId, bool cashoutRequest,
                                         const std::string& amount, const std::string& status) {
    // Needed here because the first write below uses dbReference directly instead of going through
    // awaitable, which has its own check.
    if (auto why = writeBlocker(userId); !why.empty()) return engine::Task<void>::fromError(why);
    History record;
    record.paymentAmount = amount;
    record.status = status;
    record.totalImpr = totalImprCount;
    record.totalSurvey = surveyCompletedCount;
    record.surveyPointsEarned = surveyPointsEarned;
    record.screenoutCount = screenoutCount;
    const std::string json = engine::json::toJson(record);
    const std::string day = keys::historyDayKey(engine::DateTime::now());
    auto stored =
        dbReference.child(historyTable).child(userId).child(day).setRawJsonValueAsync(json);
    // The counters are cleared only once the history entry holding their values is stored; if that
    // write fails, they keep their values and the player record is not touched.
    return thenRun(stored, [userId, cashoutRequest] {
        totalImprCount = 0;
        surveyCompletedCount = 0;
        surveyPointsEarned = 0;
        screenoutCount = 0;
        return awaitable(userId, userRecord,
                         {{key(keys::cashoutRequest), cashoutRequest},
                          {key(keys::totalImprCount), std::int32_t(0)},
                          {key(keys::surveyCompletedCount), std::int32_t(0)},
                          {key(keys::screenoutCount), std::int32_t(0)},
                          {key(keys::surveyPointsEarned), std::int32_t(0)}});
    });
}

// Sends the balances, the request flag, the zeroed counters and the history entry as one update,
// then settles what happened. The task completes with Stored, NotStored or Unknown instead of
// faulting, so callers must look at the outcome.
engine::Task<Utils_::CashoutOutcome> Utils_::requestCashout(
    const std::string& userId, double points, std::int64_t tokens, std::int32_t spins,
    const std::string& amount, const std::string& status, const std::string& requestId) {
    using Outcome = CashoutOutcome;
    // Taken once and returned in the outcome, so the write, the read-back and a later
    // withdrawCashout all use the same key even when midnight passes meanwhile.
    const std::string day = keys::historyDayKey(engine::DateTime::now());
    if (auto why = balanceWriteBlocker(userId); !why.empty())
        return engine::Task<Outcome>::fromResult({Outcome::NotStored, why, day});
    History record;
    record.paymentAmount = amount;
    record.status = status;
    record.totalImpr = totalImprCount;
    record.totalSurvey = surveyCompletedCount;
    record.surveyPointsEarned = surveyPointsEarned;
    record.screenoutCount = screenoutCount;
    // Keys are paths from the database root, which lets one update reach both the user and history
    // tables and be applied as a whole or not at all.
    const std::string user = usersTable + "/" + userId + "/";
    Values update;
    for (auto& [k, v] : balances(points, tokens, spins)) update[user + k] = v;
    update[user + key(keys::cashoutRequest)] = true;
    // Must follow the balances loop, which has already put surveyCompletedCount into the update.
    // With a count of 7, that loop writes 7 and this one replaces it with 0, while the history
    // record keeps the 7.
    for (auto k : {keys::totalImprCount, keys::surveyCompletedCount, keys::screenoutCount,
                   keys::surveyPointsEarned})
        update[user + key(k)] = std::int32_t(0);
    // Turned back into a JSON object so that requestId can sit beside the record's fields without
    // being a member of History.
    auto stored = boost::json::parse(engine::json::toJson(record));
    stored.as_object()[key(keys::requestId)] = requestId;
    update[historyTable + "/" + userId + "/" + day] = std::move(stored);
    // Run only in the two branches that know the request was stored; in the other outcomes the
    // counters stay in memory.
    auto resetCounters = [] {
        totalImprCount = 0;
        surveyCompletedCount = 0;
        surveyPointsEarned = 0;
        screenoutCount = 0;
    };
    engine::TaskSource<Outcome> done;
    dbReference.updateChildrenNowAsync(update).then([=](const engine::Task<void>& t) mutable {
        if (t.isCompleted()) {
            resetCounters();
            return void(done.setResult({Outcome::Stored, {}, day}));
        }
        const std::string error = t.isCanceled() ? std::string("canceled") : t.error();
        // The server may have applied it and the reply been lost: only the server can say.
        engine::logWarning("cash-out update failed (" + error + "); reading the day's record back");
        dbReference.child(historyTable)
            .child(userId)
            .child(day)
            .getValueAsync()
            .then([=](const engine::Task<sdk::db::DataSnapshot>& r) mutable {
                // Neither the write nor the read-back gave an answer, so the request may or may
                // not be on the server.
                if (!r.isCompleted())
                    return void(
                        done.setResult({Outcome::Unknown,
                                        error + "; reading it back failed: " +
                                            (r.isCanceled() ? std::string("canceled") : r.error()),
                                        day}));
                // An entry under this day is no proof by itself, since an earlier request of the
                // same day uses the same key. If it holds "r1" and this request is "r2", the
                // outcome is NotStored.
                auto id = r.result().child(keys::requestId);
                if (id.exists() && id.valueText() == requestId) {
                    engine::logInfo("cash-out " + requestId + " is on the server after all");
                    resetCounters();
                    return void(done.setResult({Outcome::Stored, {}, day}));
                }
                done.setResult({Outcome::NotStored, error, day});
            });
    });
    return done.task();
}

void Utils_::withdrawCashout(const std::string& userId, const std::string& day, double points,
                             std::int64_t tokens, std::int32_t spins) {
    // The extra counters come from the shared members, which requestCashout set to zero on
    // success. The caller puts the old values back before this call, or zeros are written again.
    auto values = balances(points, tokens, spins);
    values[key(keys::totalImprCount)] = totalImprCount;
    values[key(keys::screenoutCount)] = screenoutCount;
    values[key(keys::surveyPointsEarned)] = surveyPointsEarned;
    if (auto why = balanceWriteBlocker(userId); !why.empty()) {
        engine::logWarning("withdrawCashout skipped: " + why);
        return;
    }
    const std::string user = usersTable + "/" + userId + "/";
    Values update;
    for (auto& [k, v] : values) update[user + k] = v;
    // Null removes the history entry in the same update that restores the balances. The day must
    // be the one from the cash-out's outcome.
    update[historyTable + "/" + userId + "/" + day] = nullptr;
    dbReference.updateChildrenAsync(update).then([](const engine::Task<void>& t) {
        if (t.isFaulted()) engine::logWarning("withdrawCashout failed: " + t.error());
    });
}

engine::Task<void> Utils_::updateVersion() {
    // Uses the whole user rather than currentUid, because the display name and e-mail are written
    // as well.
    auto user = currentUser();
    if (!user) return engine::Task<void>::fromError("no user is signed in");
    return awaitable(user->UserId, userRecord,
                     {{key(keys::apppVersion), boost::json::value(platform::appVersion())},
                      {key(keys::username), boost::json::value(user->DisplayName)},
                      {key(keys::email), boost::json::value(user->Email)},
                      {key(keys::deviceOs), boost::json::value(platform::operatingSystem())},
                      {key(keys::deviceModel), boost::json::value(platform::deviceModel())},
                      {key(keys::deviceLanguage), boost::json::value(platform::systemLanguage())}});
}

engine::Task<void> Utils_::updateOnlineStatus(bool isOnline) {
    return awaitable(currentUid(), userRecord, {{key(keys::isOnline), isOnline}});
}

engine::Task<void> Utils_::updateAfterVideo(std::int32_t spins, std::int64_t videoCount,
                                            std::int64_t imprCount, const std::string& videoType,
                                            const std::string& networkName) {
    const std::string uid = currentUid();
    // Spins and both counts come from the arguments, totalRevenue from the shared member, so add
    // the new revenue before calling.
    auto stored = awaitableBalances(uid, {{key(keys::spins), spins},
                                          {key(keys::totalImprCount), imprCount},
                                          {key(keys::videoWatchedCount), videoCount},
                                          {key(keys::totalRevenue), totalRevenue}});
    // The log line is built after the write has completed: points and tokens are those shown at
    // that time, or 0 without their controller, while spins and impressions are the values passed
    // in.
    return thenRun(stored, [spins, imprCount, videoType, networkName] {
        const double points =
            SideMenuController::Instance ? SideMenuController::Instance->points : 0;
        const std::int64_t tokens =
            GameController::Instance ? GameController::Instance->currentTokens : 0;
        const auto& c = culture();
        const std::string line =
            videoType + " \n Network : " + networkName + " \n Points : " + c.toText(points) +
            " Tokens : " + c.toText(tokens) + " Spins : " + c.toText(spins) +
            " Total Impr : " + c.toText(imprCount) + ", Ip : " + ipAddress +
            ", Country : " + country + ", City : " + city + ", Organization : " + organization +
            ", Avg CPM : " + c.toText(avgCPM);
        // Not part of the returned task: a failed log line is only reported, and the caller still
        // sees the stored video as a success.
        updateLogVid(line).then([](const engine::Task<void>& t) {
            if (t.isFaulted()) engine::logWarning("updateLogVid failed: " + t.error());
        });
        return engine::Task<void>::fromResult();
    });
}

engine::Task<void> Utils_::updateIpAddress(const std::string& ip) {
    // The address is an argument but the country is the shared member, so set the country first.
    return awaitable(currentUid(), userRecord,
                     {{key(keys::ipAddress), boost::json::value(ip)},
                      {key(keys::country), boost::json::value(country)}});
}

// Takes the new points as an argument and the count from the shared member, which the caller
// raises beforehand. It passes the balance check because it writes points.
engine::Task<void> Utils_::updateScreenOuts(double points) {
    return awaitableBalances(
        currentUid(), {{key(keys::screenoutCount), screenoutCount}, {key(keys::points), points}});
}

engine::Task<void> Utils_::updateUserLocation(double latitude, double longitude) {
    return awaitable(currentUid(), userRecord,
                     {{key(keys::latitude), latitude}, {key(keys::longitude), longitude}});
}

engine::Task<void> Utils_::updateTotalRevenue() {
    return awaitable(currentUid(), userRecord, {{key(keys::totalRevenue), totalRevenue}});
}

}  // namespace tarvolo
