#pragma once
// Utils_: the process-wide record of the signed-in player (service handles,
// node names, counters mirroring the player record, server switches, network
// identity, fixed texts, service settings) and the record writers that put
// the player's state into the realtime database. Static data only; every part
// of the game reads and assigns the fields in place, on the main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "sdk/db/database_reference.h"

namespace sdk::auth {
class Auth;
}

namespace tarvolo {

class Utils_ {
  public:
    Utils_() = delete;

    // ---- service handles
    static inline std::string webClientId;
    static inline sdk::auth::Auth* auth = nullptr;
    static inline sdk::db::DatabaseReference dbReference;

    // ---- node names
    static inline const std::string usersTable = "Users";
    static inline const std::string settingsTable = "Settings";
    static inline const std::string historyTable = "History";
    static inline const std::string activityTable = "ActivityLog";
    static inline const std::string controllerTable = "Controller";
    static inline const std::string FraudIpsTable = "FraudIps";

    // ---- sign-in
    static inline bool isGoogleSignin = false;
    static inline std::string today;

    // ---- player counters
    static inline std::int64_t videoWatchedCount = 0;
    static inline std::int64_t totalImprCount = 0;
    static inline double avgCPM = 0;
    static inline std::int64_t spinCount = 0;
    static inline std::int64_t surveyCompletedCount = 0;
    static inline std::int64_t surveyPointsEarned = 0;
    static inline std::int64_t surveyCPA = 0;
    static inline std::int32_t rating = 0;
    static inline std::int64_t totalEarned = 0;
    static inline std::int32_t screenoutPoints = 0;
    static inline std::int64_t screenoutCount = 0;
    static inline double totalRevenue = 0;

    // ---- network identity
    static inline std::string ipAddress;
    static inline std::string country;
    static inline std::string countryCode;
    static inline std::string city;
    static inline std::string organization;
    static inline std::string advertisingId;

    // ---- gates and switches
    static inline std::vector<std::string> unsupportedCountries = {"Pakistan", "South Korea"};
    static inline bool isUnsupportedCountry = false;
    static inline bool isUnsupportedCountryCheck = false;
    static inline bool isAdDisplayAlready = false;
    static inline bool isFraudIpCheckEnabled = false;
    static inline bool fraudIpDetected = false;
    static inline bool isReloadSurveyEnabled = false;
    static inline bool noMoreAds = false;

    // ---- fixed texts and settings
    static inline const std::string accountBlockMsg =
        "We have detected some issues with your account, Your account has been blocked Temporary.";
    static inline std::string demoSurveyTag;
    static inline std::string ipAddressAPI_4;
    static inline std::string ipAddressAPI_3;

    // Class start-up: assigns the service settings from the game's settings
    // (content/settings.toml and its overrides). Runs once; later calls do nothing.
    static void startUp();
    // Assigns the settings again (a test or the host changed them).
    static void reloadSettings();
    // Puts every field back to its class start-up value (tests, a fresh device).
    static void resetForTests();

    // ---- record writers
    // Opens the default database's root into dbReference.
    static void initDatabase();
    // Appends one activity-log line, fire-and-forget.
    static void updateLog(const std::string& activity);
    // Appends the activity-log line, then writes the sign-in marker into the player record.
    static engine::Task<void> updateLog(const std::string& activity,
                                        const std::string& accessToken);
    // Appends one activity-log line and completes when it is stored.
    static engine::Task<void> updateLogVid(const std::string& activity);
    // Writes the balances and counters, fire-and-forget.
    static void updateTokens(const std::string& userId, double points, std::int64_t tokens,
                             std::int32_t spins);
    // Writes the same keys as updateTokens and completes when they are stored.
    static engine::Task<void> updateUserPTS(const std::string& userId, double points,
                                            std::int64_t tokens, std::int32_t spins);
    // Writes the points balance, fire-and-forget.
    static void updatePoints(const std::string& userId, double points);
    // Writes the survey counters, then logs the survey-completed line; fire-and-forget.
    static void updateSurveyCount(const std::string& userId, std::int64_t surveyCount);
    // Stores the day's cash-out request, then resets the counters it covers.
    static engine::Task<void> requestUpdate(const std::string& userId, bool cashoutRequest,
                                            const std::string& amount, const std::string& status);
    // A cash-out as one atomic update the server applies now or not at all: the balances of
    // updateUserPTS, the day's History record (carrying requestId) and requestUpdate's flag and
    // counter reset. When the update fails (a lost reply included) the day's record is read
    // back from the server: a record with this requestId means it is stored after all. The
    // task always completes, with the outcome; when stored the counters it reset are 0 in
    // memory too, otherwise nothing changed in memory.
    struct CashoutOutcome {
        enum Kind { Stored, NotStored, Unknown } kind = NotStored;
        std::string error;  // why the update failed (and the read-back, when Unknown)
        std::string day;    // the day's key the record was written under
    };
    static engine::Task<CashoutOutcome> requestCashout(const std::string& userId, double points,
                                                       std::int64_t tokens, std::int32_t spins,
                                                       const std::string& amount,
                                                       const std::string& status,
                                                       const std::string& requestId);
    // Settles a cash-out whose outcome is Unknown as not made: writes the balances and the
    // counters as the device holds them and removes the day's record, through the ordered
    // queue of writes, so it reaches the server before any later write even across restarts.
    static void withdrawCashout(const std::string& userId, const std::string& day, double points,
                                std::int64_t tokens, std::int32_t spins);
    // Writes the application and device details.
    static engine::Task<void> updateVersion();
    static engine::Task<void> updateOnlineStatus(bool isOnline);
    // Writes the video counters and revenue, then logs the video line.
    static engine::Task<void> updateAfterVideo(std::int32_t spins, std::int64_t videoCount,
                                               std::int64_t imprCount, const std::string& videoType,
                                               const std::string& networkName);
    static engine::Task<void> updateIpAddress(const std::string& ip);
    static engine::Task<void> updateScreenOuts(double points);
    static engine::Task<void> updateUserLocation(double latitude, double longitude);
    static engine::Task<void> updateTotalRevenue();

    // Records a started wheel spin: the spin balance and count after its cost, and the prize
    // it drew (wheelSpinPrize), in one update, before the wheel turns.
    static void updateWheelSpinStarted(const std::string& userId, std::int32_t spins,
                                       std::int64_t prize);
    // Credits the started spin's prize: the balances as updateTokens writes them, and the
    // recorded prize removed, in one update.
    static void updateWheelSpinCredited(const std::string& userId, double points,
                                        std::int64_t tokens, std::int32_t spins);

    // ---- the read-before-write rule
    // The user whose player record the start-up load has read ("" until it has). The writers
    // that carry a balance (tokens, spins, points) refuse to write for anyone else, so a
    // balance that was never read is never written over the server's.
    static inline std::string recordReadFor;
    // Why a balance write for userId cannot go out, or "" when it can.
    static std::string balanceWriteBlocker(const std::string& userId);

    // The signed-in player's id, or "" when nobody is signed in.
    static std::string currentUid();
    // Player record reference of a user.
    static sdk::db::DatabaseReference userRecord(const std::string& userId);

  private:
    static inline bool started_ = false;
};

}  // namespace tarvolo
