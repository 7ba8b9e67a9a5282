#pragma once
// What operators do, independent of how they ask: the cash-out queue and its
// settlement, the Controller switches, the FraudIps list, fraud flags, player look-up
// and blocking, and the dashboard's figures. Every change is written to the audit log.
// Used by the web pages and the JSON calls of the back office (admin_routes.h).
#include <boost/json.hpp>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/admin/admin_store.h"
#include "server/admin/fraud_checks.h"

namespace treedb {
class TreeDb;
}
namespace authsvc {
class AuthService;
}

namespace admin {

struct Actor {
    std::string operatorName;
    std::string channel = "web";  // "web" or "cli"
};

struct Outcome {
    int status = 200;  // HTTP-style: 200 done, 400 bad input, 404 unknown, 409 conflict, 500
    std::string message;
    bool ok() const { return status == 200; }
};

struct CashoutRequest {
    std::string uid, day, isoDay, amount, status, email, paypalEmail;
    double dollars = 0;
    boost::json::object record;  // the History record as stored
    boost::json::object player;  // Users/<uid>
    std::optional<Settlement> settlement;
    double paidBefore = 0;  // dollars paid to this player before
    int requestsBefore = 0;
};

struct SwitchInfo {
    std::string key, type;  // type: "decimal", "integer", "boolean" (or "text" for unknown keys)
    std::string value;      // as JSON text; "" when absent
    bool live = false;      // running clients follow it through a listener
};

struct FraudIpEntry {
    std::string key, value;
    bool read = true;  // false: the game never compares it (after a gap, or another name)
};

struct PlayerSummary {
    std::string uid, email, username;
    double points = 0;
    int64_t tokens = 0;
};

struct DayFigures {
    std::string day;  // yyyy-MM-dd
    int activePlayers = 0, videos = 0, surveys = 0;
    double revenue = 0;
};

struct Dashboard {
    DayFigures today;
    double totalRevenue = 0;
    int players = 0, pendingCashouts = 0;
    double pendingDollars = 0;
    std::vector<DayFigures> days;  // oldest first, ending today
};

// The known Controller keys with their types.
struct SwitchSpec {
    const char* key;
    const char* type;
    bool live;
};
const std::vector<SwitchSpec>& switchSpecs();

// "05 Jan 2024" -> "2024-01-05"; nullopt for another form.
std::optional<std::string> isoDayOf(const std::string& historyDayKey);
// A dotted address range entry: two to four dotted numbers 0-255 ("203.0", "203.0.113.7").
bool validFraudIp(const std::string& text);

class BackOffice {
  public:
    BackOffice(treedb::TreeDb& db, authsvc::AuthService& auth, AdminStore& store,
               std::function<int64_t()> clock);

    AdminStore& store() { return store_; }
    int64_t now() const { return clock_(); }
    // Today as yyyy-MM-dd in the server's local time.
    std::string today() const;
    // Appends to the audit log; false (logged) when it could not be stored.
    bool audit(const Actor& who, const std::string& action, const std::string& target,
               const std::string& detail);

    // Requests with status "Pending" not yet settled, oldest day first.
    std::vector<CashoutRequest> pendingCashouts() const;
    std::optional<CashoutRequest> cashout(const std::string& uid, const std::string& day) const;
    // Marks the request "Paid" or "Rejected" in the player's history, exactly once.
    Outcome settleCashout(const Actor& who, const std::string& uid, const std::string& day,
                          bool paid, const std::string& note);

    std::vector<SwitchInfo> switches() const;
    // Sets a switch from text, checked against its type ("true"/"false", an integer, a decimal).
    Outcome setSwitch(const Actor& who, const std::string& key, const std::string& text);

    std::vector<FraudIpEntry> fraudIps() const;
    Outcome addFraudIp(const Actor& who, const std::string& address);
    // Removes the entry and renumbers the rest ip_1 ... ip_N.
    Outcome removeFraudIp(const Actor& who, const std::string& key);
    // Renumbers the entries ip_1 ... ip_N, closing gaps.
    Outcome renumberFraudIps(const Actor& who);

    std::vector<FraudFlag> fraudFlags() const;

    // Players whose e-mail contains the text (any letter case) or whose id is the text.
    std::vector<PlayerSummary> findPlayers(const std::string& query, size_t limit = 50) const;
    // Users/<uid>, Settings/<uid>, History/<uid> and the activity days, as one object;
    // nullopt when nothing is stored for the id.
    std::optional<boost::json::object> player(const std::string& uid) const;
    // The activity log of one day as (time, text) pairs in time order.
    std::vector<std::pair<std::string, std::string>> activity(const std::string& uid,
                                                              const std::string& day) const;
    // Blocks or unblocks the player's sign-in; a block ends the player's tokens and streams
    // at once.
    Outcome setDisabled(const Actor& who, const std::string& uid, bool disabled);

    Dashboard dashboard(int days = 14) const;

  private:
    boost::json::value read(const std::string& path) const;
    std::vector<LedgerInput> ledgers() const;
    Outcome writeFraudList(const Actor& who, std::vector<std::string> values,
                           const std::string& action, const std::string& target);

    treedb::TreeDb& db_;
    authsvc::AuthService& auth_;
    AdminStore& store_;
    std::function<int64_t()> clock_;
    std::mutex writeMutex_;  // one operator change at a time
};

}  // namespace admin
