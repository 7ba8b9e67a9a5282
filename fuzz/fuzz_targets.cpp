/*
 * Turns fuzz input into text, feeds it to the server's parsers and services, and where an answer
 * can be had a second way, compares the two and stops the process with __builtin_trap if they
 * differ. Input that a parser refuses mostly ends the run early with 0, so the deeper checks see
 * accepted values only. Targets that need several fields cut them off the front of the input line
 * by line with split(). The slot services' router, their scratch folder and the seed file's name
 * are made once per process and shared by later inputs, while each settings check opens a new
 * database.
 */
#include "fuzz/fuzz_targets.h"

#include <unistd.h>

#include <boost/json.hpp>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "server/auth/jwt.h"
#include "server/geoip/geoip_table.h"
#include "server/global_settings_seed.h"
#include "server/http/router.h"
#include "server/ranking/avatar_service.h"
#include "server/ranking/control_service.h"
#include "server/ranking/jackpot_service.h"
#include "server/ranking/ranking_services.h"
#include "server/treedb/event_id.h"
#include "server/treedb/path.h"
#include "server/treedb/rules.h"
#include "server/treedb/sorted_text.h"
#include "server/treedb/tree_db.h"
#include "server/treedb/value_tree.h"

namespace tarvolo::fuzz {

namespace json = boost::json;
using treedb::Path;

namespace {
// The view points into the fuzzer's buffer without copying, so it and the pieces split() cuts from
// it are valid only during the call.
std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Input split in two at the first newline: a path (or header), then a body.
std::pair<std::string_view, std::string_view> split(std::string_view in) {
    // Later newlines stay in the second part: "a\nb\nc" gives "a" and "b\nc", so a caller can
    // split the rest again. Without a newline the second part is empty.
    auto nl = in.find('\n');
    if (nl == std::string_view::npos) return {in, {}};
    return {in.substr(0, nl), in.substr(nl + 1)};
}

// The tree before and after a write, as the database hands it to the rules.
class TreeView : public treedb::WriteView {
  public:
    // Both trees are kept by reference and must outlive the view; only the changed path is owned.
    TreeView(const json::value& before, const json::value& after, Path changed)
        : before_(before), after_(after), changed_{std::move(changed)} {}
    const json::value* after(const Path& p) const override { return treedb::lookup(after_, p); }
    bool existsAfter(const Path& p) const override { return treedb::lookup(after_, p); }
    json::value before(const Path& p) const override { return treedb::valueAt(before_, p); }
    const std::vector<Path>& changed() const override { return changed_; }

  private:
    const json::value& before_;
    const json::value& after_;
    std::vector<Path> changed_;
};
}  // namespace

int dbBody(const uint8_t* data, size_t size) {
    auto [pathText, bodyText] = split(text(data, size));
    std::string error;
    // The first line must be a valid path before the body is looked at, since the path's depth and
    // children are used below.
    auto path = Path::parse(pathText, &error);
    if (!path) return 0;
    (void)path->str();
    // The error_code overload reports bad JSON here instead of throwing, so malformed bodies are
    // an ordinary early return.
    boost::system::error_code ec;
    auto body = json::parse(bodyText, ec);
    if (ec) return 0;
    // A body taken as its own answer is exactly the answer written out.
    if (treedb::isSortedText(bodyText, body) && treedb::serializeSorted(body) != bodyText)
        __builtin_trap();
    // The normal form depends on how deep the body will sit, hence the path's depth. Its text must
    // equal the input whenever the input already counts as sorted text, and must parse again.
    if (auto normal = treedb::normalized(body, path->depth(), &error)) {
        auto out = treedb::serializeSorted(*normal);
        if (treedb::isSortedText(bodyText, *normal) && out != bodyText) __builtin_trap();
        json::value tree;
        treedb::assign(tree, *path, *normal);
        (void)treedb::approximateSize(tree);
        // What is stored reads back the same.
        auto again = json::parse(out, ec);
        if (ec) __builtin_trap();
    }
    if (body.is_object()) {
        if (auto entries = treedb::prepareUpdate(*path, body.get_object(), &error)) {
            // The compact tree the database holds must read back as the plain JSON tree does,
            // written key by key, each deleted again, and written whole.
            json::value tree;
            treedb::CompactTree compact;
            // Both trees get the same writes in the same order and are compared after each one, so
            // a difference stops at the write that caused it.
            for (auto& e : *entries) {
                treedb::assign(tree, path->child(e.relative), e.value);
                compact.set(path->child(e.relative), e.value);
                if (compact.get(Path()) != tree) __builtin_trap();
            }
            auto text = treedb::serializeSorted(tree);
            treedb::CompactTree whole;
            whole.set(Path(), tree);
            if (treedb::serializeSorted(whole.get(Path())) != text) __builtin_trap();
            for (auto& e : *entries) {
                treedb::assign(tree, path->child(e.relative), nullptr);
                compact.set(path->child(e.relative), nullptr);
                if (compact.get(Path()) != tree) __builtin_trap();
            }
            // Once each entry is deleted, no key may be left in the compact tree, and the plain
            // tree must have shrunk back to null.
            if (compact.keyCount() != 0 || !tree.is_null()) __builtin_trap();
        }
    }
    return 0;
}

int query(const uint8_t* data, size_t size) {
    // The first line is the request target, the second the Authorization header, and the remainder
    // the body. Without a '?' the position is npos, so substr takes the whole target as the path
    // and the query stays unset.
    auto [target, rest] = split(text(data, size));
    httpsrv::Request r;
    auto q = target.find('?');
    r.path = httpsrv::percentDecode(target.substr(0, q), false);
    if (q != std::string_view::npos) r.query = httpsrv::parseQuery(target.substr(q + 1));
    auto [header, body] = split(rest);
    r.headers["authorization"] = std::string(header);
    r.body = std::string(body);
    (void)r.form();
    (void)r.bearerToken();
    (void)r.param("auth");
    return 0;
}

int rules(const uint8_t* data, size_t size) {
    std::string error;
    auto parsed = treedb::Rules::parse(text(data, size), &error);
    if (!parsed) return 0;
    // Parsed once and never modified: rules are tried against a move from stored to written, which
    // brings in a negative number, a string in place of a number and an extra nested key.
    static const json::value stored = json::parse(
        R"({"Users":{"u1":{"spins":2,"points":1.5,"name":"Ana"}},"Controller":{"a":true}})");
    static const json::value written = json::parse(
        R"({"Users":{"u1":{"spins":-3,"points":"NaN","name":"Ana","x":{"y":[1,2]}}},"Controller":{"a":true}})");
    treedb::RuleData read = [](const Path& p) { return treedb::valueAt(stored, p); };
    treedb::RuleAuth who{true, "u1"}, nobody{};
    for (const char* p :
         {"", "Users", "Users/u1", "Users/u1/spins", "Users/u2/x/y", "Controller/a"}) {
        auto path = *Path::parse(p);
        (void)parsed->canRead(path, who, read);
        (void)parsed->canWrite(path, nobody, read);
        TreeView view(stored, written, path);
        (void)parsed->validate(view, who);
        // What the written value alone passes, the tree it leaves passes too.
        const json::value* found = treedb::lookup(written, path);
        // A path absent from the written tree, such as Users/u2/x/y, is tested as a write of null.
        // The write is then applied to a copy of the stored tree, and validate() must report
        // nothing there if the shortcut on the value alone has passed.
        json::value value = found ? *found : json::value(nullptr);
        if (parsed->passesOnWrittenValues(path, value, who)) {
            json::value after = stored;
            treedb::assign(after, path, value);
            if (parsed->validate(TreeView(stored, after, path), who)) __builtin_trap();
        }
    }
    return 0;
}

int eventId(const uint8_t* data, size_t size) {
    auto in = text(data, size);
    // The base 2^40 is 1099511627776, so a parsed result of 5 must have come from exactly
    // "1099511627781"; an accepted leading zero or sign would fail the comparison below.
    auto seq = treedb::parseEventId(in, uint64_t{1} << 40);
    // An id we read is one we would have written.
    if (seq && std::to_string(*seq + (uint64_t{1} << 40)) != in) __builtin_trap();
    return 0;
}

int token(const uint8_t* data, size_t size) {
    auto in = text(data, size);
    std::string error;
    (void)authsvc::verifyJwt(in, "fuzzing-key-0123456789abcdef0123", &error);
    // Decoding has to refuse padding or stray final bits, because re-encoding would not give them
    // back.
    if (auto bytes = authsvc::base64UrlDecode(in)) {
        // The one spelling of those bytes is the input itself.
        if (authsvc::base64UrlEncode(*bytes) != in) __builtin_trap();
    }
    return 0;
}

namespace {
// Takes the one answer of a request handled in process.
class CapturedExchange : public httpsrv::Exchange {
  public:
    void reply(httpsrv::Response r) override {
        // The reply may come from another thread than the one in await(), so count and status
        // change together under the lock. Counting, rather than setting a flag, lets forms()
        // notice a second reply.
        std::lock_guard lock(m_);
        ++replies_;
        status_ = r.status;
        cv_.notify_all();
    }
    void beginStream(int, std::vector<std::pair<std::string, std::string>>) override {
        __builtin_trap();  // the slot services never stream
    }
    void send(std::string) override {}
    void end() override {}
    void onClosed(std::function<void()>) override {}
    bool isClosed() const override { return false; }
    // Scheduled callbacks are dropped and never run, so an answer must not depend on one.
    void schedule(double, std::function<void()>) override {}
    size_t queuedBytes() const override { return 0; }
    int await() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return replies_ > 0; });
        return status_;
    }
    int replies() {
        std::lock_guard lock(m_);
        return replies_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    int replies_ = 0, status_ = 0;
};

// The slot games' services (jackpot, ranking board, avatars) on stores in a scratch folder
// kept in memory where the system has one.
httpsrv::Router& slotServices() {
    // Built on the first call and never deleted, so the services and what they store carry over
    // from one input to the next. The process id in the folder name keeps parallel runs apart.
    static httpsrv::Router* router = [] {
        namespace fs = std::filesystem;
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        static const std::string dir =
            (base / ("tarvolo-fuzz-forms-" + std::to_string(::getpid()))).string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Registered after dir is constructed, so at exit the handler runs before that string is
        // destroyed.
        std::atexit([] { std::filesystem::remove_all(dir); });
        auto* r = new httpsrv::Router;
        ranking::RankingServiceOptions options;
        options.dataDir = dir;
        std::string error;
        if (!ranking::installRankingServices(*r, options, &error)) __builtin_trap();
        return r;
    }();
    return *router;
}
}  // namespace

int forms(const uint8_t* data, size_t size) {
    // The first byte picks the route, so there must be one. 'a' is 97, and 97 % 3 = 1 selects the
    // control route.
    if (size == 0) return 0;
    static const char* routes[] = {ranking::kJackpotRoute, ranking::kControlRoute,
                                   ranking::kUploadRoute};
    httpsrv::Request r;
    r.method = "POST";
    r.path = r.target = routes[data[0] % 3];
    r.remoteAddress = "127.0.0.1";
    auto [contentType, body] = split(text(data + 1, size - 1));
    r.headers["content-type"] =
        contentType.empty() ? "application/x-www-form-urlencoded" : std::string(contentType);
    r.body = std::string(body);
    auto exchange = std::make_shared<CapturedExchange>();
    // The route comes from the fixed list, so a request that finds no handler means the services
    // were not installed as expected.
    if (!slotServices().dispatch(r, exchange)) __builtin_trap();
    int status = exchange->await();
    // One answer, and a refusal is the caller's fault: the stores never fail here.
    if (exchange->replies() != 1 || status < 200 || status >= 500) __builtin_trap();
    return 0;
}

namespace {
// The number of addresses a range holds, less one (last - first, 128 bits big-endian).
geoip::Address widthOf(const geoip::Range& r) {
    // Long subtraction from the last byte up. For last ending in 01 00 and first ending in 00 ff,
    // byte 15 gives 0 - 255 = -255, stored as 1 with a borrow, and byte 14 gives 1 - 0 - 1 = 0: a
    // width of 1.
    geoip::Address w{};
    int borrow = 0;
    for (int i = 15; i >= 0; --i) {
        int d = int(r.last[i]) - int(r.first[i]) - borrow;
        borrow = d < 0;
        w[i] = uint8_t(d + (borrow ? 256 : 0));
    }
    return w;
}

geoip::Address stepped(geoip::Address a, int by) {
    for (int i = 15; i >= 0; --i) {
        int v = int(a[i]) + by;
        a[i] = uint8_t(v & 0xff);
        if (v >= 0 && v <= 0xff) break;
    }
    return a;
}

bool samePlace(const geoip::Place& a, const geoip::Place& b) {
    return a.country == b.country && a.countryCode == b.countryCode && a.city == b.city &&
           a.organization == b.organization;
}

// The answer the table's index must give: the narrowest range holding the address, the first
// listed among equals; nullptr when none holds it.
const geoip::Range* narrowestHolding(const geoip::GeoIpTable& table, const geoip::Address& a) {
    const geoip::Range* best = nullptr;
    for (const auto& r : table.ranges()) {
        if (a < r.first || r.last < a) continue;
        // The strict comparison keeps the first listed range when widths are equal.
        if (!best || widthOf(r) < widthOf(*best)) best = &r;
    }
    return best;
}

const std::string& scratchSeedFile() {
    static const std::string file = [] {
        namespace fs = std::filesystem;
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        // The exit handler needs its own static string: path is complete before the handler is
        // registered and so outlives it, whereas file is finished later and destroyed earlier.
        static const std::string path =
            (base / ("tarvolo-fuzz-seed-" + std::to_string(::getpid()) + ".json")).string();
        std::atexit([] { std::filesystem::remove(path); });
        return path;
    }();
    return file;
}
}  // namespace

int serverContent(const uint8_t* data, size_t size) {
    auto in = text(data, size);
    std::string error;
    if (auto table = geoip::GeoIpTable::parse(in, &error)) {
        // Every range's edges and their neighbours answer as the ranges say.
        std::vector<geoip::Address> probes;
        for (const char* a : {"0.0.0.0", "127.0.0.1", "203.0.113.7", "::", "::1", "2001:db8::1"})
            probes.push_back(*geoip::parseAddress(a));
        size_t n = 0;
        for (const auto& r : table->ranges()) {
            // Only the first 32 ranges add probes, four each, because every probe is checked by a
            // linear scan over all ranges.
            if (++n > 32) break;
            for (auto a : {r.first, r.last, stepped(r.first, -1), stepped(r.last, 1)})
                probes.push_back(a);
        }
        for (const auto& a : probes) {
            const geoip::Place& place = table->lookup(a);
            if (const auto* want = narrowestHolding(*table, a);
                want && !samePlace(place, want->place))
                __builtin_trap();
            (void)table->isTrustedProxy(a);
            // An address written out reads back the same.
            if (geoip::parseAddress(geoip::formatAddress(a)) != a) __builtin_trap();
        }
    } else if (error.empty()) {
        // A refused table must say why.
        __builtin_trap();
    }

    // The same text as a forwarded-for header that a trusted proxy passed on.
    static const geoip::GeoIpTable proxied = *geoip::GeoIpTable::parse(
        R"({"trustedProxies": ["10.0.0.0/8", "fd00::/8"],
            "default": {"country": "-", "countryCode": "--", "city": "", "organization": ""},
            "ranges": []})",
        &error);
    if (!proxied.clientAddress("10.0.0.5", in)) __builtin_trap();  // the proxy itself at worst
    if (auto a = geoip::parseAddress(in)) {
        if (geoip::parseAddress(geoip::formatAddress(*a)) != a) __builtin_trap();
    }

    // The settings seed: every key it gives a value is stored, and a second run changes nothing.
    {
        // The block closes and flushes the file before the seeding below opens it by name.
        std::ofstream out(scratchSeedFile(), std::ios::binary | std::ios::trunc);
        out.write(in.data(), std::streamsize(in.size()));
    }
    auto db = treedb::TreeDb::open({}, &error);
    if (!db) __builtin_trap();
    if (server::seedGlobalSettings(*db, scratchSeedFile(), &error)) {
        // Seeding has accepted this text, so parsing it again and taking it as an object must not
        // throw.
        auto seed = json::parse(in).as_object();
        for (const auto& [node, values] : seed) {
            auto path = *Path::parse(std::string(node));
            auto stored = db->read(path).value;
            for (const auto& [key, value] : values.as_object()) {
                // Nulls and empty objects store nothing.
                auto kept = treedb::normalized(value, path.depth() + 1, &error);
                if (kept && !kept->is_null() &&
                    (!stored.is_object() || !stored.as_object().contains(key)))
                    __builtin_trap();
            }
        }
        const auto before = db->read(Path()).value;
        if (!server::seedGlobalSettings(*db, scratchSeedFile(), &error)) __builtin_trap();
        if (db->read(Path()).value != before) __builtin_trap();
    } else if (!error.starts_with(scratchSeedFile() + ": ")) {
        // A refusal has to name the seed file first, then the reason.
        __builtin_trap();
    }
    return 0;
}

// Names must match the corpus folders exactly; the caller has to check for nullptr before calling
// the result.
Entry entryNamed(std::string_view name) {
    if (name == "server_content") return serverContent;
    if (name == "forms") return forms;
    if (name == "db_body") return dbBody;
    if (name == "query") return query;
    if (name == "rules") return rules;
    if (name == "event_id") return eventId;
    if (name == "token") return token;
    return nullptr;
}

}  // namespace tarvolo::fuzz
