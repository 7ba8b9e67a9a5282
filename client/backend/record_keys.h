#pragma once
// The keys of the realtime database's player record and global settings, and
// the date keys of the history and the activity log.
//
// Date keys are written in one fixed culture (en-US month abbreviations,
// Latin digits) wherever they are written, compared or parsed, so every key is
// one the database accepts and reads back the same whatever the device
// language. The activity-log key is a date-time text without "/", so it never
// nests; two events in the same second share a key (the later one wins).
#include <optional>
#include <string>
#include <string_view>

#include "engine/device/date_time.h"

namespace tarvolo::keys {

// Users/<uid>
inline constexpr std::string_view accessToken = "accessToken";
inline constexpr std::string_view isOnline = "isOnline";
inline constexpr std::string_view apppVersion = "apppVersion";
inline constexpr std::string_view username = "username";
inline constexpr std::string_view email = "email";
inline constexpr std::string_view deviceOs = "Device OS";
inline constexpr std::string_view deviceModel = "Device Model";
inline constexpr std::string_view deviceLanguage = "Device Language";
inline constexpr std::string_view ipAddress = "ipAddress";
inline constexpr std::string_view country = "country";
inline constexpr std::string_view latitude = "latitude";
inline constexpr std::string_view longitude = "longitude";
inline constexpr std::string_view spins = "spins";
inline constexpr std::string_view tokens = "tokens";
inline constexpr std::string_view points = "points";
inline constexpr std::string_view videoWatchedCount = "videoWatchedCount";
inline constexpr std::string_view spinCount = "spinCount";
inline constexpr std::string_view surveyCompletedCount = "surveyCompletedCount";
inline constexpr std::string_view totalImprCount = "totalImprCount";
inline constexpr std::string_view totalRevenue = "totalRevenue";
inline constexpr std::string_view surveyPointsEarned = "surveyPointsEarned";
inline constexpr std::string_view surveyCPA = "surveyCPA";
inline constexpr std::string_view screenoutCount = "screenoutCount";
inline constexpr std::string_view cashoutRequest = "cashoutRequest";
inline constexpr std::string_view rate = "rate";
inline constexpr std::string_view totalEarned = "totalEarned";
// The prize of a wheel spin that has started and is not credited yet (absent when none).
inline constexpr std::string_view wheelSpinPrize = "wheelSpinPrize";

// Settings/<uid>
inline constexpr std::string_view paypalEmail = "paypalEmail";

// History/<uid>/<day>, beside the record's own fields: the id of the request that wrote it, so
// a request whose reply was lost is recognised.
inline constexpr std::string_view requestId = "requestId";

// Controller
inline constexpr std::string_view avgCpm = "avgCpm";
inline constexpr std::string_view VideoOrReward = "VideoOrReward";
inline constexpr std::string_view surveyScreenoutPayout = "surveyScreenoutPayout";
inline constexpr std::string_view enableNetworkErrorDialog = "enableNetworkErrorDialog";
inline constexpr std::string_view reloadSurveyWithSpin = "reloadSurveyWithSpin";
inline constexpr std::string_view UnsupportedCountriesEnabled = "UnsupportedCountriesEnabled";
inline constexpr std::string_view isFraudIpCheckEnable = "isFraudIpCheckEnable";
inline constexpr std::string_view isPangleBannerEnabled = "isPangleBannerEnabled";

// The day key of the sign-in day ("yyyy-MM-dd"), the activity log's first level.
std::string todayKey(const engine::DateTime& now);
// The activity-log entry key: "yyyy-MM-dd HH:mm:ss" (24-hour clock).
std::string activityTimeKey(const engine::DateTime& now);
// The key of this device's next activity line at `now`: activityTimeKey, and for a second line in
// the same second "-2", then "-3" and so on, so no line of this device overwrites another.
std::string nextActivityKey(const engine::DateTime& now);
// The History day key: "dd MMM yyyy" with en-US month abbreviations ("05 Jan 2024").
std::string historyDayKey(const engine::DateTime& day);
// A History day key read back as a date; nullopt for a key in another form.
std::optional<engine::DateTime> parseHistoryDayKey(std::string_view key);

}  // namespace tarvolo::keys
