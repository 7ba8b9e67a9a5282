/*
 * Does the operators' work on the game's data tree: settling cash-outs, setting switches, keeping
 * the fraud address list, blocking players, and building the figures and player views they look
 * at. Reads copy a node out of db_ and walk it with null-tolerant helpers, so a missing or oddly
 * shaped record yields empty values. The operations that change something hold writeMutex_ from
 * the first check to the last write, so two operators cannot act on the same stale reading, and
 * they add an audit entry once the change has succeeded. Settlements live in store_ as well as in
 * the tree, and the store has the last word.
 */
#include "server/admin/back_office.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>

#include "server/auth/auth_service.h"
#include "server/treedb/tree_db.h"

namespace admin {

namespace json = boost::json;

namespace {
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Numbers may be stored as JSON numbers or as strings. For a string strtod takes the leading
// number, so "12.5 USD" gives 12.5 and "abc" gives 0; a missing member, a boolean or an object
// also counts as 0.
double number(const json::value* v) {
    if (!v) return 0;
    if (v->is_double()) return v->get_double();
    if (v->is_int64()) return static_cast<double>(v->get_int64());
    if (v->is_uint64()) return static_cast<double>(v->get_uint64());
    if (v->is_string()) return std::strtod(v->get_string().c_str(), nullptr);
    return 0;
}
// Strings come back without JSON quotes and a missing member as empty text; other values come back
// in their serialized form.
std::string text(const json::value* v) {
    if (!v) return {};
    if (v->is_string()) return std::string(v->get_string());
    return treedb::serializeSorted(*v);
}
// The pointer leads into v and is good only while v lives. This is why callers keep the result of
// read in a named local before they walk it.
const json::object* objectOf(const json::value& v) {
    return v.is_object() ? &v.get_object() : nullptr;
}
// Accepts the null that objectOf returns for a non-object, so look-ups can be chained without a
// test at each level.
const json::value* member(const json::object* o, std::string_view key) {
    return o ? o->if_contains(key) : nullptr;
}
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// Uses the server's local time zone, so the day changes at local midnight and not at UTC midnight.
std::string isoDay(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}
// Every leaf text under an activity day, keyed by its path (time keys, possibly nested).
void collectLines(const json::value& v, const std::string& prefix,
                  std::vector<std::pair<std::string, std::string>>& out) {
    // Recurses only into objects, joining keys with a slash: {"a": {"b": "x"}} gives the pair a/b
    // and x. Anything else, arrays included, is one leaf. A leaf handed in directly keeps the
    // prefix it came with, which is empty at the top level.
    if (auto* o = objectOf(v)) {
        for (auto& kv : *o)
            collectLines(
                kv.value(),
                prefix.empty() ? std::string(kv.key()) : prefix + "/" + std::string(kv.key()), out);
        return;
    }
    out.push_back({prefix, text(&v)});
}
bool startsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }
bool validKey(const std::string& k) { return !k.empty() && !treedb::keyError(k); }
}  // namespace

// The known switches with their fixed types. switches lists them even when the tree holds no value
// yet, and that is what lets setSwitch create one of them with the right type. The list is built
// once, so the returned reference stays valid.
const std::vector<SwitchSpec>& switchSpecs() {
    static const std::vector<SwitchSpec> specs = {
        {"avgCpm", "decimal", true},
        {"VideoOrReward", "integer", true},
        {"surveyScreenoutPayout", "integer", true},
        {"enableNetworkErrorDialog", "boolean", false},
        {"reloadSurveyWithSpin", "boolean", false},
        {"UnsupportedCountriesEnabled", "boolean", false},
        {"isFraudIpCheckEnable", "boolean", true},
        {"isPangleBannerEnabled", "boolean", true},
    };
    return specs;
}

// Turns a day key such as "05 Mar 2024" into "2024-03-05", a form whose text order is date order.
// The key must have exactly 11 characters with spaces at positions 2 and 6, and the month is
// matched with its capital letter. The digits are checked before stoi, which would throw on other
// text.
std::optional<std::string> isoDayOf(const std::string& key) {
    if (key.size() != 11 || key[2] != ' ' || key[6] != ' ') return std::nullopt;
    auto digits = [&](size_t from, size_t n) {
        return std::all_of(key.begin() + from, key.begin() + from + n,
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(0, 2) || !digits(7, 4)) return std::nullopt;
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (key.compare(3, 3, kMonths[m]) == 0) month = m + 1;
    int day = std::stoi(key.substr(0, 2));
    if (month == 0 || day < 1 || day > 31) return std::nullopt;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s-%02d-%02d", key.substr(7, 4).c_str(), month, day);
    return std::string(buf);
}

// Accepts two to four dotted parts of 0 to 255 without leading zeros, so 203.0 passes while 203
// and 203.01 do not. A part is held to three digits before stoi sees it, which rules out overflow.
bool validFraudIp(const std::string& t) {
    int parts = 0;
    size_t i = 0;
    // The bound includes t.size() so that a trailing dot is caught: for "203.0." the last round
    // starts at 6, finds an empty part and refuses.
    while (i <= t.size()) {
        size_t dot = t.find('.', i);
        std::string part = t.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(part) > 255 || (part.size() > 1 && part[0] == '0'))
            return false;
        ++parts;
        if (dot == std::string::npos) break;
        i = dot + 1;
    }
    return parts >= 2 && parts <= 4;
}

BackOffice::BackOffice(treedb::TreeDb& db, authsvc::AuthService& auth, AdminStore& store,
                       std::function<int64_t()> clock)
    : db_(db), auth_(auth), store_(store), clock_(std::move(clock)) {}

std::string BackOffice::today() const { return isoDay(clock_()); }

// A path that does not parse reads as null. The value is returned as a copy the caller owns.
json::value BackOffice::read(const std::string& path) const {
    auto p = treedb::Path::parse(path);
    return p ? db_.read(*p).value : json::value(nullptr);
}

// The id of 0 is a placeholder that append replaces. A failed append is logged here and reported
// only through the result.
bool BackOffice::audit(const Actor& who, const std::string& action, const std::string& target,
                       const std::string& detail) {
    AuditEntry e{0, clock_(), who.operatorName, who.channel, action, target, detail};
    std::string error;
    if (store_.append(e, &error)) return true;
    spdlog::error("{}", error);
    return false;
}

// Gathers what an operator needs to judge one request, whatever its status; the callers check for
// Pending. It returns nullopt only for an unusable key or when there is no record object, while a
// missing player or settings record just leaves fields empty.
std::optional<CashoutRequest> BackOffice::cashout(const std::string& uid,
                                                  const std::string& day) const {
    if (!validKey(uid) || !validKey(day)) return std::nullopt;
    auto record = db_.read(treedb::Path({"History", uid, day})).value;
    if (!record.is_object()) return std::nullopt;
    CashoutRequest r;
    r.uid = uid;
    r.day = day;
    r.isoDay = isoDayOf(day).value_or("");
    r.record = record.get_object();
    r.amount = text(r.record.if_contains("paymentAmount"));
    r.status = text(r.record.if_contains("status"));
    r.dollars = dollarsOf(r.amount);
    auto player = db_.read(treedb::Path({"Users", uid})).value;
    if (player.is_object()) r.player = player.get_object();
    r.email = text(r.player.if_contains("email"));
    auto settings = db_.read(treedb::Path({"Settings", uid})).value;
    r.paypalEmail = text(member(objectOf(settings), "paypalEmail"));
    r.settlement = store_.settlement(uid, day);
    // Counts the player's other paid requests from the store, not from the tree. This day is left
    // out and so are rejected ones: with settlements of Paid $5, Rejected $10 and Paid $5 on other
    // days, requestsBefore is 2.
    for (auto& s : store_.settlements(uid))
        if (s.day != day && s.status == "Paid") {
            r.paidBefore += dollarsOf(s.amount);
            ++r.requestsBefore;
        }
    return r;
}

std::vector<CashoutRequest> BackOffice::pendingCashouts() const {
    std::vector<CashoutRequest> out;
    auto all = read("History");
    auto* users = objectOf(all);
    if (!users) return out;
    for (auto& u : *users) {
        auto* days = objectOf(u.value());
        if (!days) continue;
        for (auto& d : *days) {
            if (text(member(objectOf(d.value()), "status")) != "Pending") continue;
            auto r = cashout(std::string(u.key()), std::string(d.key()));
            // A request with a settlement stays off the list even if its status in the tree still
            // reads Pending. cashout also gives nullopt for a key it cannot use.
            if (r && !r->settlement) out.push_back(std::move(*r));
        }
    }
    // Oldest first; a day key that does not read as a date goes last.
    std::stable_sort(out.begin(), out.end(), [](const CashoutRequest& a, const CashoutRequest& b) {
        // The tilde sorts after the digits that begin an ISO day, so "~someday" lands behind
        // "2024-03-05".
        std::string ka = a.isoDay.empty() ? "~" + a.day : a.isoDay;
        std::string kb = b.isoDay.empty() ? "~" + b.day : b.isoDay;
        return ka < kb;
    });
    return out;
}

// Moves one request from Pending to Paid or Rejected. The settlement is stored before the tree is
// written, so the store's primary key stops a second payment before any status changes. If the
// tree write then fails, the settlement is taken back and the request can be tried again. The
// audit entry follows only when both have succeeded. The amount comes from the stored record, not
// from the operator.
Outcome BackOffice::settleCashout(const Actor& who, const std::string& uid, const std::string& day,
                                  bool paid, const std::string& note) {
    std::lock_guard lock(writeMutex_);
    const std::string status = paid ? "Paid" : "Rejected";
    if (note.size() > 2000) return {400, "The note is too long (2000 characters at most)"};
    auto r = cashout(uid, day);
    if (!r) return {404, "No cash-out request of this player on this day"};
    if (r->settlement)
        return {409, "This request was already settled: " + r->settlement->status + " by " +
                         r->settlement->operatorName};
    if (r->status != "Pending")
        return {409, "This request is not pending (its status is \"" + r->status + "\")"};
    Settlement s{uid, day, status, r->amount, who.operatorName, note, clock_()};
    std::string error;
    if (!store_.settle(s, &error)) return {409, error};
    auto outcome = db_.writeAndWait(treedb::WriteRequest::update(
        treedb::Path({"History", uid, day}), json::object{{"status", status}}));
    if (!outcome.ok()) {
        store_.unsettle(uid, day);
        return {500, "The status could not be written: " + outcome.message};
    }
    audit(who, paid ? "cashout.paid" : "cashout.rejected", uid + "/" + day,
          r->amount + " to " + r->paypalEmail + (note.empty() ? "" : "; note: " + note));
    return {200, "Marked " + status + ": " + r->amount + " for " + r->email};
}

// Lists the known switches first, in their fixed order and with empty text for those not set, then
// whatever else Controller holds. The extra ones get their type from the stored value and are not
// marked live.
std::vector<SwitchInfo> BackOffice::switches() const {
    auto controller = read("Controller");
    auto* c = objectOf(controller);
    std::vector<SwitchInfo> out;
    for (auto& spec : switchSpecs()) {
        auto* v = member(c, spec.key);
        out.push_back({spec.key, spec.type, v ? treedb::serializeSorted(*v) : "", spec.live});
    }
    if (c)
        for (auto& kv : *c) {
            std::string key(kv.key());
            if (std::any_of(switchSpecs().begin(), switchSpecs().end(),
                            [&](const SwitchSpec& s) { return key == s.key; }))
                continue;
            auto& v = kv.value();
            std::string type = v.is_bool()                     ? "boolean"
                               : v.is_int64() || v.is_uint64() ? "integer"
                               : v.is_double()                 ? "decimal"
                                                               : "text";
            out.push_back({key, type, treedb::serializeSorted(v), false});
        }
    return out;
}

// Only a key that switches lists can be set, so a mistyped name gives 404 and does not create a
// new child. The type found there decides how the text is parsed, and the value is stored as that
// JSON type rather than as a string.
Outcome BackOffice::setSwitch(const Actor& who, const std::string& key, const std::string& raw) {
    std::lock_guard lock(writeMutex_);
    std::string type;
    for (auto& s : switches())
        if (s.key == key) type = s.type;
    if (type.empty()) return {404, "No switch named \"" + key + "\""};
    std::string t = raw;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(0, 1);
    json::value value;
    if (type == "boolean") {
        auto l = lower(t);
        if (l != "true" && l != "false") return {400, key + " takes true or false"};
        value = l == "true";
    } else if (type == "integer") {
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(t.c_str(), &end, 10);
        // The end pointer must reach the terminator, so "12abc" is refused, as is 2147483648, one
        // above the 32-bit maximum.
        if (t.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
            return {400, key + " takes a whole number (32-bit)"};
        value = static_cast<int64_t>(v);
    } else if (type == "decimal") {
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        // strtod also reads hexadecimal, "nan" and "inf". The character test turns away the
        // spellings with x or n, and isfinite catches an overflow such as 1e999.
        if (t.empty() || *end != '\0' || !std::isfinite(v) ||
            t.find_first_of("xXnN") != std::string::npos)
            return {400, key + " takes a decimal number such as 2.5"};
        value = v;
    } else {
        if (t.size() > 1000) return {400, key + " is too long"};
        value = t;
    }
    // Read before the write, since the audit entry shows the old value next to the new one.
    auto before = read("Controller/" + key);
    auto outcome = db_.writeAndWait(
        treedb::WriteRequest::update(treedb::Path({"Controller"}), json::object{{key, value}}));
    if (!outcome.ok()) return {500, "The switch could not be written: " + outcome.message};
    audit(who, "switch.set", key,
          (before.is_null() ? std::string("(absent)") : treedb::serializeSorted(before)) + " -> " +
              treedb::serializeSorted(value));
    return {200, key + " is now " + treedb::serializeSorted(value)};
}

// Returns the numbered entries in numeric order, then the rest, and marks as live those before the
// first gap. With ip_1, ip_2 and ip_4 there are 3 children and ip_3 is missing, so firstGap is 3
// and ip_4 is not live. Without a gap firstGap stays at k + 1 and all the numbered ones are live.
std::vector<FraudIpEntry> BackOffice::fraudIps() const {
    auto list = read("FraudIps");
    auto* o = objectOf(list);
    std::vector<FraudIpEntry> out;
    if (!o) return out;
    // The game reads ip_1 ... ip_K (K children) and stops caring at the first gap.
    size_t k = o->size();
    size_t firstGap = k + 1;
    for (size_t i = 1; i <= k; ++i)
        if (!o->if_contains("ip_" + std::to_string(i))) {
            firstGap = i;
            break;
        }
    // Looks past k because gaps push numbers beyond the count, and stops early once every child is
    // found. A number further out, such as ip_5000 among 3 children, is picked up by the loop
    // below.
    for (size_t i = 1; i <= k + 1000 && out.size() < o->size(); ++i)
        if (auto* v = o->if_contains("ip_" + std::to_string(i)))
            out.push_back({"ip_" + std::to_string(i), text(v), i < firstGap});
    for (auto& kv : *o) {
        std::string key(kv.key());
        if (std::none_of(out.begin(), out.end(), [&](auto& e) { return e.key == key; }))
            out.push_back({key, text(&kv.value()), false});
    }
    return out;
}

// Writes the whole list anew as ip_1 to ip_N in the order of values, which closes any gap. It
// takes no lock itself: the callers hold writeMutex_ from reading the list until this write, or an
// entry added in between would be lost. On success the message is left empty for the caller to
// fill.
Outcome BackOffice::writeFraudList(const Actor& who, std::vector<std::string> values,
                                   const std::string& action, const std::string& target) {
    json::object list;
    for (size_t i = 0; i < values.size(); ++i) list["ip_" + std::to_string(i + 1)] = values[i];
    // Entries under other names are not ours to drop; they stay as they are.
    for (auto& e : fraudIps())
        if (e.key.rfind("ip_", 0) != 0 || !treedb::keyAsInt(e.key.substr(3))) list[e.key] = e.value;
    auto outcome = db_.writeAndWait(
        treedb::WriteRequest::set(treedb::Path({"FraudIps"}), json::value(std::move(list))));
    if (!outcome.ok()) return {500, "The list could not be written: " + outcome.message};
    audit(who, action, target, std::to_string(values.size()) + " entries");
    return {200, ""};
}

Outcome BackOffice::addFraudIp(const Actor& who, const std::string& address) {
    std::lock_guard lock(writeMutex_);
    if (!validFraudIp(address))
        return {400, "\"" + address +
                         "\" is not a dotted IPv4 address or range (like 203.0 or "
                         "203.0.113.7)"};
    std::vector<std::string> values;
    // The same test as in writeFraudList: only ip_ names with a suffix keyAsInt accepts are
    // renumbered. Both places must agree, or an entry would be written twice or dropped.
    for (auto& e : fraudIps())
        if (e.key.rfind("ip_", 0) == 0 && treedb::keyAsInt(e.key.substr(3))) {
            if (e.value == address) return {409, address + " is already listed as " + e.key};
            values.push_back(e.value);
        }
    values.push_back(address);
    auto o = writeFraudList(who, values, "fraudip.add", address);
    // The new address went in last, so the size of the list is also its number: with two entries
    // before, it becomes ip_3.
    if (o.ok()) o.message = address + " added as ip_" + std::to_string(values.size());
    return o;
}

// The entries after the removed one move up: removing ip_2 of three turns ip_3 into ip_2. A key
// seen on an older listing may therefore name another address by now.
Outcome BackOffice::removeFraudIp(const Actor& who, const std::string& key) {
    std::lock_guard lock(writeMutex_);
    std::vector<std::string> values;
    std::string removed;
    for (auto& e : fraudIps())
        if (e.key.rfind("ip_", 0) == 0 && treedb::keyAsInt(e.key.substr(3))) {
            if (e.key == key)
                removed = e.value;
            else
                values.push_back(e.value);
        }
    if (removed.empty()) return {404, "No entry " + key};
    auto o = writeFraudList(who, values, "fraudip.remove", removed);
    if (o.ok()) o.message = removed + " removed; " + std::to_string(values.size()) + " left";
    return o;
}

// Writes the same values back in their present order, so entries stranded behind a gap come before
// it and count as live again.
Outcome BackOffice::renumberFraudIps(const Actor& who) {
    std::lock_guard lock(writeMutex_);
    std::vector<std::string> values;
    for (auto& e : fraudIps())
        if (e.key.rfind("ip_", 0) == 0 && treedb::keyAsInt(e.key.substr(3)))
            values.push_back(e.value);
    auto o = writeFraudList(who, values, "fraudip.renumber", "FraudIps");
    if (o.ok()) o.message = "Renumbered ip_1 ... ip_" + std::to_string(values.size());
    return o;
}

// Builds one ledger per child of Users from three trees read once at the start. Log or history
// entries of a uid without a user record are not included.
std::vector<LedgerInput> BackOffice::ledgers() const {
    auto users = read("Users"), logs = read("ActivityLog"), history = read("History");
    // The Controller copy is a temporary that lasts until the end of this statement, long enough
    // for number to read through the pointer.
    int64_t payout =
        static_cast<int64_t>(number(member(objectOf(read("Controller")), "surveyScreenoutPayout")));
    std::vector<LedgerInput> out;
    auto* u = objectOf(users);
    if (!u) return out;
    for (auto& kv : *u) {
        auto* rec = objectOf(kv.value());
        LedgerInput p;
        p.uid = std::string(kv.key());
        p.email = text(member(rec, "email"));
        p.recordPoints = number(member(rec, "points"));
        p.recordTokens = static_cast<int64_t>(number(member(rec, "tokens")));
        p.screenoutPayout = payout;
        if (auto* days = member(objectOf(logs), kv.key()); days && days->is_object())
            for (auto& d : days->get_object()) {
                std::vector<std::pair<std::string, std::string>> lines;
                collectLines(d.value(), "", lines);
                for (auto& [key, line] : lines) {
                    // Time keys that do not begin with the day get it in front, to sort by day.
                    std::string when = startsWith(key, std::string(d.key()))
                                           ? key
                                           : std::string(d.key()) + " " + key;
                    p.log.push_back({when, line});
                }
            }
        // Cash-outs are taken whatever their status. A day key that does not read as a date is
        // passed on unchanged.
        if (auto* h = member(objectOf(history), kv.key()); h && h->is_object())
            for (auto& d : h->get_object())
                p.cashouts.push_back({isoDayOf(std::string(d.key())).value_or(std::string(d.key())),
                                      text(member(objectOf(d.value()), "paymentAmount"))});
        out.push_back(std::move(p));
    }
    return out;
}

// Both checks run on the same set of ledgers, so their flags describe one reading of the data.
// Mismatches come first, then outliers.
std::vector<FraudFlag> BackOffice::fraudFlags() const {
    auto players = ledgers();
    auto flags = balanceMismatches(players);
    auto outliers = earningOutliers(players);
    flags.insert(flags.end(), outliers.begin(), outliers.end());
    return flags;
}

// A player matches by the exact uid or by a part of the email in any letter case; an empty query
// matches everyone. The username is returned but not searched. Matches come in the tree's order,
// up to the limit.
std::vector<PlayerSummary> BackOffice::findPlayers(const std::string& query, size_t limit) const {
    std::vector<PlayerSummary> out;
    auto users = read("Users");
    auto* u = objectOf(users);
    if (!u) return out;
    std::string q = lower(query);
    for (auto& kv : *u) {
        auto* rec = objectOf(kv.value());
        std::string email = text(member(rec, "email"));
        bool hit = q.empty() || kv.key() == query || lower(email).find(q) != std::string::npos;
        if (!hit) continue;
        out.push_back({std::string(kv.key()), email, text(member(rec, "username")),
                       number(member(rec, "points")),
                       static_cast<int64_t>(number(member(rec, "tokens")))});
        if (out.size() >= limit) break;
    }
    return out;
}

// A player counts as unknown only when all four places are empty, so someone with history but no
// user record can still be looked up. The days are sorted by key text in descending order, which
// puts ISO days newest first.
std::optional<json::object> BackOffice::player(const std::string& uid) const {
    if (!validKey(uid)) return std::nullopt;
    auto record = db_.read(treedb::Path({"Users", uid})).value;
    auto settings = db_.read(treedb::Path({"Settings", uid})).value;
    auto history = db_.read(treedb::Path({"History", uid})).value;
    auto log = db_.read(treedb::Path({"ActivityLog", uid})).value;
    if (record.is_null() && settings.is_null() && history.is_null() && log.is_null())
        return std::nullopt;
    json::array days;
    if (auto* o = objectOf(log))
        for (auto& kv : *o) days.push_back(json::string(kv.key()));
    std::sort(days.begin(), days.end(), [](const json::value& a, const json::value& b) {
        return a.get_string() > b.get_string();
    });
    return json::object{{"uid", uid},           {"record", record},
                        {"settings", settings}, {"history", history},
                        {"activityDays", days}, {"disabled", auth_.isDisabled(uid)}};
}

// Gives an empty list for an unusable key as well as for a day without entries. Lines with equal
// keys keep their order.
std::vector<std::pair<std::string, std::string>> BackOffice::activity(
    const std::string& uid, const std::string& day) const {
    std::vector<std::pair<std::string, std::string>> out;
    if (!validKey(uid) || !validKey(day)) return out;
    collectLines(db_.read(treedb::Path({"ActivityLog", uid, day})).value, "", out);
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return out;
}

Outcome BackOffice::setDisabled(const Actor& who, const std::string& uid, bool disabled) {
    std::lock_guard lock(writeMutex_);
    auto r = auth_.setDisabled(uid, disabled);
    // The status of the auth service is passed on, with 500 standing in when it gives none.
    if (!r.ok()) return {r.error.status ? r.error.status : 500, r.error.message};
    audit(who, disabled ? "player.disable" : "player.enable", uid, "");
    return {200, disabled ? "The player is blocked" : "The player may sign in again"};
}

// Sums up the last dayCount days from the activity log. byDay is filled with those days first, so
// a day without activity still shows zeros and log days outside the window are skipped. The player
// count, total revenue and pending requests cover everything, not just the window.
Dashboard BackOffice::dashboard(int dayCount) const {
    Dashboard d;
    std::map<std::string, DayFigures> byDay;
    int64_t now = clock_();
    for (int i = dayCount - 1; i >= 0; --i) {
        std::string day = isoDay(now - int64_t(i) * 86400);
        byDay[day].day = day;
    }
    auto logs = read("ActivityLog");
    if (auto* o = objectOf(logs))
        for (auto& u : *o) {
            auto* days = objectOf(u.value());
            if (!days) continue;
            for (auto& dv : *days) {
                auto it = byDay.find(std::string(dv.key()));
                if (it == byDay.end()) continue;
                // Reached once per player and day key, so this counts players, not log lines.
                ++it->second.activePlayers;
                std::vector<std::pair<std::string, std::string>> lines;
                collectLines(dv.value(), "", lines);
                for (auto& [key, line] : lines) {
                    if (startsWith(line, "reward_video_done") ||
                        startsWith(line, "video_interstitial_watched"))
                        ++it->second.videos;
                    else if (startsWith(line, "survey_completed"))
                        ++it->second.surveys;
                    // The amount follows the label directly: "Reward revenue Paid : 0.25" adds
                    // 0.25. startsWith has already shown that the line is at least as long as the
                    // label, so the offset stays inside the text.
                    for (std::string_view label :
                         {"Reward revenue Paid : ", "Interstitial revenue Paid : "})
                        if (startsWith(line, label))
                            it->second.revenue += std::strtod(line.c_str() + label.size(), nullptr);
                }
            }
        }
    // The map iterates in key order, which for ISO days is oldest to newest, so the last element
    // is today.
    for (auto& [day, f] : byDay) d.days.push_back(f);
    d.today = d.days.empty() ? DayFigures{} : d.days.back();
    auto users = read("Users");
    if (auto* u = objectOf(users)) {
        d.players = static_cast<int>(u->size());
        for (auto& kv : *u) d.totalRevenue += number(member(objectOf(kv.value()), "totalRevenue"));
    }
    // Uses the same list the operators work from, so requests already settled in the store are not
    // counted.
    for (auto& r : pendingCashouts()) {
        ++d.pendingCashouts;
        d.pendingDollars += r.dollars;
    }
    return d;
}

}  // namespace admin
