/*
 * Builds a running server from its options and takes it down again in a fixed order. Starting
 * creates the data folder, opens the tree and the sign-in store, installs all routes on one shared
 * router and opens the port last, so no request arrives before its route exists. Requests to the
 * database pass a token check that remembers verified tokens but asks on each request whether the
 * account is disabled. Impl owns all parts, and both its member order and the steps of stop() keep
 * a part alive while others still point to it.
 */
#include "server/server.h"

#include <sched.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "server/admin/admin_routes.h"
#include "server/auth/auth_api.h"
#include "server/auth/auth_service.h"
#include "server/geoip/geoip_service.h"
#include "server/global_settings_seed.h"
#include "server/http/http_server.h"
#include "server/links/link_service.h"
#include "server/manual_clock.h"
#include "server/ranking/ranking_services.h"
#include "server/treedb/database_service.h"
#include "server/treedb/tree_db.h"
#include "server/version/version_file.h"

namespace server {

namespace {
// Cores this process may run on (taskset, cgroup cpusets).
int coresAllowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // sched_getaffinity can fail, for instance when the kernel's mask is larger than cpu_set_t;
    // then the machine's own count is used. hardware_concurrency() may return 0 for unknown, which
    // max turns into 1, so callers get at least one core.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Gives nullopt only when the file cannot be opened; an empty file gives an empty string, which
// the JSON parsers then refuse.
std::optional<std::string> readFile(const std::string& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<treedb::Rules> loadRules(const std::string& file, std::string* error) {
    // Only an empty name selects the built-in rules. A named file that is unreadable or invalid
    // gives nullopt, not the defaults, so a mistyped path cannot quietly put other rules in force.
    if (file.empty()) return treedb::Rules::defaults();
    auto text = readFile(file);
    if (!text) {
        if (error) *error = "cannot read rules file " + file;
        return std::nullopt;
    }
    std::string why;
    auto rules = treedb::Rules::parse(std::string_view(*text), &why);
    if (!rules && error) *error = "rules file " + file + ": " + why;
    return rules;
}

// Tokens already checked: a signature check per request is the costliest part of a small
// write. Entries end with their token; the cache is bounded and simply cleared when full.
// Each network thread also keeps the tokens it found here last (a few, for the connections it
// serves), so most requests take no lock that all the threads share.
class TokenCache {
  public:
    // Looks in the calling thread's own list first and in the shared map, under the lock, only on
    // a miss; a shared hit is copied into the thread's list. Both places compare the expiry with
    // the caller's clock: a token with expiresAt 1000 is still found at 1000 and no longer at
    // 1001. A hit says nothing about a disabled account, which the caller must check.
    std::optional<treedb::TokenClaims> find(std::string_view token, int64_t now) {
        struct Local {
            uint64_t cache = 0;  // the cache whose tokens these are
            std::unordered_map<std::string, treedb::TokenClaims, Hash, std::equal_to<>> claims;
        };
        thread_local Local local;
        // A thread has one list for all caches in the process. A new list carries 0, which no
        // cache has since ids start at 1, and a thread that turns to another server's cache drops
        // the tokens of the former one.
        if (local.cache != id_) {
            local.claims.clear();
            local.cache = id_;
        }
        if (auto it = local.claims.find(token); it != local.claims.end()) {
            if (it->second.expiresAt >= now) return it->second;
            local.claims.erase(it);
        }
        std::optional<treedb::TokenClaims> found;
        {
            std::lock_guard lock(mutex_);
            auto it = claims_.find(token);
            // An expired entry stays in the shared map until add() replaces it or clears the map;
            // here it only counts as a miss.
            if (it == claims_.end() || it->second.expiresAt < now) return std::nullopt;
            found = it->second;
        }
        // Copied outside the lock, as the list belongs to this thread. Clearing it at 256 entries
        // costs only another look in the shared map for tokens still in use.
        if (local.claims.size() >= 256) local.claims.clear();
        local.claims.emplace(std::string(token), *found);
        return found;
    }
    void add(std::string_view token, const treedb::TokenClaims& claims) {
        std::lock_guard lock(mutex_);
        // Dropping every entry loses no rights: each token is verified once more at its next use.
        // insert_or_assign is needed because two threads may miss and verify the same token at the
        // same time.
        if (claims_.size() >= 100'000) claims_.clear();
        claims_.insert_or_assign(std::string(token), claims);
    }

  private:
    // Looked up by the request's own view of the token, without a copy of it. Hashed by its
    // length and last 32 bytes, which hold its signature: the whole token is compared anyway.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const {
            // For a token of 40 bytes this hashes bytes 8 to 39 and mixes in the length 40.
            // Shorter tokens of up to 32 bytes are hashed whole. Tokens often share their first
            // part, so the tail tells them apart better.
            std::string_view tail = s.size() > 32 ? s.substr(s.size() - 32) : s;
            return std::hash<std::string_view>{}(tail) ^ s.size();
        }
    };
    std::mutex mutex_;
    std::unordered_map<std::string, treedb::TokenClaims, Hash, std::equal_to<>> claims_;
    // Tells caches apart in the threads' own lists (a new one may take a gone one's address).
    static inline std::atomic<uint64_t> nextId_{1};
    const uint64_t id_ = nextId_.fetch_add(1);
};

// The sign-in calls: POST /auth/v1/<method> with a JSON body.
void installAuth(httpsrv::Router& router, authsvc::AuthService& auth) {
    // Whatever follows the prefix is the method's name: "/auth/v1/abc" calls "abc". The handler
    // holds auth by reference, so auth must outlive the handling of requests; stop() ends the HTTP
    // server while auth still exists.
    router.addSync("POST", "/auth/v1/*", [&auth](const httpsrv::Request& r) {
        std::string method = r.path.substr(std::string("/auth/v1/").size());
        boost::json::object args;
        // An empty body counts as a call without arguments; JSON that is valid but not an object,
        // such as [1], is refused like broken JSON.
        if (!r.body.empty()) {
            boost::system::error_code ec;
            auto v = boost::json::parse(r.body, ec);
            if (ec || !v.is_object())
                return httpsrv::Response::error(400, "Invalid JSON in the request body");
            args = std::move(v.as_object());
        }
        auto reply = authsvc::handleAuthApi(auth, method, args, r.bearerToken());
        // The log gets the method and the reply but not args, which can hold credentials.
        if (reply.status != 200)
            spdlog::info("sign-in call {} refused: {}", method, boost::json::serialize(reply.body));
        return httpsrv::Response::json(reply.status, reply.body);
    });
    router.addSync("GET", "/auth/v1/health", [](const httpsrv::Request&) {
        return httpsrv::Response::json(200, {{"status", "available"}});
    });
}
}  // namespace

// Overwrites only the fields the file names, so the caller's defaults stay for the others. Keys it
// does not know are ignored. When a field has the wrong type, the fields handled before it are
// already in o, so a caller must not go on with o after false.
bool loadConfig(const std::string& file, ServeOptions& o, std::string* error) {
    auto text = readFile(file);
    if (!text) {
        if (error) *error = "cannot read config file " + file;
        return false;
    }
    boost::system::error_code ec;
    auto doc = boost::json::parse(*text, ec);
    if (ec || !doc.is_object()) {
        if (error) *error = "config file " + file + " is not a JSON object";
        return false;
    }
    try {
        auto& c = doc.as_object();
        if (auto* v = c.if_contains("address")) o.address = v->as_string().c_str();
        // to_number accepts any JSON number with a whole value, so 8080 and 8080.0 both work,
        // while 80.5 throws and ends in the catch below.
        if (auto* v = c.if_contains("port"))
            o.port = static_cast<uint16_t>(v->to_number<int64_t>());
        if (auto* v = c.if_contains("dataDir")) o.dataDir = v->as_string().c_str();
        if (auto* v = c.if_contains("rules")) o.rulesFile = v->as_string().c_str();
        if (auto* v = c.if_contains("versionFile")) o.versionFile = v->as_string().c_str();
        if (auto* v = c.if_contains("threads"))
            o.threads = static_cast<int>(v->to_number<int64_t>());
        if (auto* v = c.if_contains("maxBodyBytes"))
            o.maxBodyBytes = static_cast<size_t>(v->to_number<int64_t>());
        if (auto* v = c.if_contains("maxBodyBytesInAll"))
            o.maxBodyBytesInAll = static_cast<size_t>(v->to_number<int64_t>());
        if (auto* v = c.if_contains("maxConnections"))
            o.maxConnections = static_cast<size_t>(v->to_number<int64_t>());
        if (auto* v = c.if_contains("maxConnectionsPerAddress"))
            o.maxConnectionsPerAddress = static_cast<size_t>(v->to_number<int64_t>());
        if (auto* v = c.if_contains("maxStreamsPerUser"))
            o.maxStreamsPerUser = static_cast<size_t>(v->to_number<int64_t>());
        if (auto* v = c.if_contains("maxReadValues"))
            o.maxReadValues = static_cast<size_t>(v->to_number<int64_t>());
        if (auto* v = c.if_contains("dataBudgetPerUserBytes"))
            o.dataBudgetPerUserBytes = v->to_number<int64_t>();
        if (auto* v = c.if_contains("dataBudgetBytes")) o.dataBudgetBytes = v->to_number<int64_t>();
        if (auto* v = c.if_contains("maxWriteValues"))
            o.maxWriteValues = static_cast<size_t>(v->to_number<int64_t>());
        if (auto* v = c.if_contains("idleTimeoutSeconds"))
            o.idleTimeoutSeconds = v->to_number<double>();
        if (auto* v = c.if_contains("keepAliveSeconds"))
            o.keepAliveSeconds = v->to_number<double>();
        if (auto* v = c.if_contains("idTokenSeconds")) o.idTokenSeconds = v->to_number<int64_t>();
        if (auto* v = c.if_contains("geoipFile")) o.geoipFile = v->as_string().c_str();
        if (auto* v = c.if_contains("jackpotStartAmount"))
            o.jackpotStartAmount = v->to_number<int64_t>();
        if (auto* v = c.if_contains("admin")) o.admin = v->as_object();
        if (auto* v = c.if_contains("jackpotClaimsPerHour"))
            o.jackpotClaimsPerHour = static_cast<int>(v->to_number<int64_t>());
        if (auto* v = c.if_contains("jackpotGames")) {
            // The file's list replaces the default games and is not added to them; an empty array
            // leaves no game at all.
            o.jackpotGames.clear();
            for (auto& g : v->as_array()) o.jackpotGames.emplace_back(g.as_string().c_str());
        }
        if (auto* v = c.if_contains("rankingDeviceBurst"))
            o.rankingDeviceBurst = v->to_number<double>();
        if (auto* v = c.if_contains("rankingDevicePerSecond"))
            o.rankingDevicePerSecond = v->to_number<double>();
        if (auto* v = c.if_contains("webClientIds")) {
            // Replaces the built-in audiences too, so a file that still wants them must list them.
            o.webClientIds.clear();
            for (auto& id : v->as_array()) o.webClientIds.emplace_back(id.as_string().c_str());
        }
    } catch (const std::exception& e) {
        if (error)
            *error = "config file " + file + ": a field has the wrong type (" + e.what() + ")";
        return false;
    }
    return true;
}

struct Server::Impl {
    // A copy, since the caller's options may be gone when reloadRules() and url() read them later.
    ServeOptions options;
    // Goes last (members go in reverse order): what the others still hold of a connection (a
    // reply a store's writer has not made yet, a write's pending answer) is let go while the
    // connections' I/O context is still there.
    std::unique_ptr<httpsrv::HttpServer> http;
    std::unique_ptr<treedb::TreeDb> db;
    std::unique_ptr<authsvc::AuthService> auth;
    // Works on *db and holds a plain pointer to auth in its token check, so it is declared after
    // both and destroyed before them.
    std::unique_ptr<treedb::DatabaseService> dbService;
    std::shared_ptr<httpsrv::Router> router = std::make_shared<httpsrv::Router>();
    // Guards stopped and is held for the whole of stop(), not just for the test of the flag.
    std::mutex stopMutex;
    bool stopped = false;
};

// Where the services of later issues register their routes.
static void installServices(Server& server) {
    // A new player's start-up load needs the global settings.
    std::string error;
    // A failure here is only logged and the server still starts, unlike the failures of the stores
    // and services opened in start().
    if (!seedGlobalSettings(server.database(), defaultSettingsSeedFile(), &error))
        spdlog::error("global settings not seeded: {}", error);
}

std::unique_ptr<Server> Server::start(const ServeOptions& options, std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec) {
        if (error) *error = "cannot create data folder " + options.dataDir + ": " + ec.message();
        return nullptr;
    }
    // Only the owner may enter the folder, which holds the databases. With replace, a folder that
    // already existed with wider rights is narrowed at each start. The result in ec is not looked
    // at, so a file system that cannot do this does not prevent the start.
    std::filesystem::permissions(options.dataDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    auto rules = loadRules(options.rulesFile, error);
    if (!rules) return nullptr;

    treedb::TreeDb::Options dbOptions;
    dbOptions.file = options.dataDir + "/tree.sqlite";
    dbOptions.groupCommit = true;
    dbOptions.deliveryThreads = options.deliveryThreads;
    // The delivering threads write a write's event to its streams themselves, each to its share
    // of them, as many as there are cores (one write to thousands of streams is mostly the
    // kernel's sends, which then run on every core at once); or they hand the streams to the
    // network threads in rounds, not one wake per stream.
    const bool deliveringSend = options.deliveringThreadsSend;
    // A count given in the options is kept. Without one, threads that send themselves get one per
    // allowed core; otherwise 0 is passed on and TreeDb chooses.
    if (deliveringSend && dbOptions.deliveryThreads <= 0)
        dbOptions.deliveryThreads = coresAllowed();
    // The batch is made before the round and destroyed after it, so its lifetime spans all that
    // one round sends. The flag is captured by value because this function outlives start().
    dbOptions.aroundDelivery = [deliveringSend](const std::function<void()>& round) {
        httpsrv::SendBatch batch(256, deliveringSend ? httpsrv::SendBatch::Sending::Here
                                                     : httpsrv::SendBatch::Sending::NetworkThreads);
        round();
    };
    dbOptions.ownerBudgetBytes = options.dataBudgetPerUserBytes;
    dbOptions.totalBudgetBytes = options.dataBudgetBytes;
    impl->db = treedb::TreeDb::open(dbOptions, error);
    if (!impl->db) return nullptr;

    authsvc::AuthOptions authOptions;
    authOptions.dataDir = options.dataDir;
    authOptions.webClientIds = options.webClientIds;
    authOptions.idTokenSeconds = options.idTokenSeconds;
    // The function shares ownership of the test clock, so the clock lives as long as the sign-in
    // service needs it. Without a test clock, the default in AuthOptions stays.
    if (options.clock) authOptions.clock = [clock = options.clock] { return clock->now(); };
    impl->auth = authsvc::AuthService::open(authOptions, error);
    if (!impl->auth) return nullptr;

    auto* auth = impl->auth.get();
    // The check keeps its cache by shared_ptr: a TokenCache holds a mutex and cannot be copied,
    // and the pointer keeps the lambda copyable. It also ties the cache's life to that of the
    // check.
    impl->dbService = std::make_unique<treedb::DatabaseService>(
        *impl->db,
        [auth, cache = std::make_shared<TokenCache>()](
            std::string_view token, std::string* why) -> std::optional<treedb::TokenClaims> {
            // A hit skips the signature check and with it anything verifyIdToken would notice, so
            // the account is asked for on each request. Otherwise a user disabled after the first
            // request would get through until the token expires.
            if (auto hit = cache->find(token, auth->now())) {
                if (!auth->isDisabled(hit->uid)) return hit;
                if (why) *why = "the user account has been disabled";
                return std::nullopt;
            }
            // On failure verifyIdToken is handed why to give the reason. Only tokens that pass are
            // cached, so a refused token is verified anew each time it comes.
            auto c = auth->verifyIdToken(std::string(token), why);
            if (!c) return std::nullopt;
            treedb::TokenClaims claims{c->uid, c->expiresAt};
            cache->add(token, claims);
            return claims;
        },
        *rules,
        treedb::DatabaseServiceOptions{options.keepAliveSeconds, options.maxWriteValues,
                                       options.maxStreamsPerUser, options.maxReadValues,
                                       options.clock});
    impl->dbService->install(*impl->router);
    // The callback holds a plain pointer to dbService. stop() therefore clears it before it resets
    // the service.
    impl->auth->onUserDisabled(
        [service = impl->dbService.get()](const std::string& uid) { service->revokeUser(uid); });
    installAuth(*impl->router, *impl->auth);

    // Before this line a failed step simply unwinds impl. From here on, returning nullptr destroys
    // the Server and so runs stop(), which must cope with http still being null.
    std::unique_ptr<Server> server(new Server(std::move(impl)));
    installServices(*server);
    installVersionFile(server->router(),
                       options.versionFile.empty() ? defaultVersionFile() : options.versionFile);
    if (!installLinkService(server->router(), server->auth(), options.dataDir, error))
        return nullptr;
    ranking::RankingServiceOptions rankingOptions;
    rankingOptions.dataDir = options.dataDir;
    rankingOptions.jackpotStartAmount = options.jackpotStartAmount;
    rankingOptions.deviceBurst = options.rankingDeviceBurst;
    rankingOptions.devicePerSecond = options.rankingDevicePerSecond;
    rankingOptions.jackpotClaimsPerHour = options.jackpotClaimsPerHour;
    // The option is a vector and the service takes a set, so a game listed twice counts once.
    rankingOptions.jackpotGames = {options.jackpotGames.begin(), options.jackpotGames.end()};
    if (!ranking::installRankingServices(server->router(), rankingOptions, error)) return nullptr;
    auto backOffice = admin::parseBackOfficeConfig(options.admin, error);
    // The order matters: *backOffice may be read only after the first test has shown that the
    // settings were parsed.
    if (!backOffice ||
        !admin::installBackOffice(server->router(), server->database(), server->auth(),
                                  options.dataDir, *backOffice, nullptr, error))
        return nullptr;
    {
        const std::string table =
            options.geoipFile.empty() ? geoip::defaultTableFile() : options.geoipFile;
        // The table is required: if it cannot be opened, the whole start fails. The service is
        // handed over by the pointer itself, which is why it may go out of scope here.
        auto service = geoip::GeoIpService::open(table, error);
        if (!service) return nullptr;
        geoip::GeoIpService::install(service, server->router());
    }

    httpsrv::ServerOptions httpOptions;
    httpOptions.address = options.address;
    httpOptions.port = options.port;
    httpOptions.threads = options.threads;
    httpOptions.maxBodyBytes = options.maxBodyBytes;
    httpOptions.maxBodyBytesInAll = options.maxBodyBytesInAll;
    httpOptions.maxConnections = options.maxConnections;
    httpOptions.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    httpOptions.idleTimeoutSeconds = options.idleTimeoutSeconds;
    // The router now holds every route installed above. The HTTP server shares ownership of it, so
    // routes added later through router() reach the same object.
    server->impl_->http = std::make_unique<httpsrv::HttpServer>(server->impl_->router, httpOptions);
    if (!server->impl_->http->start(error)) return nullptr;
    // The port and the thread count are asked of the running server, because 0 in the options
    // leaves the choice to it.
    spdlog::info("serving database and sign-in from {} on {}:{} ({} network threads)",
                 options.dataDir, options.address, server->impl_->http->port(),
                 server->impl_->http->threads());
    return server;
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// stop() does nothing the second time, so destroying a server that was already stopped is fine.
Server::~Server() { stop(); }

// Gives 0 until the HTTP server exists, which is the case while start() is still installing
// services.
uint16_t Server::port() const { return impl_->http ? impl_->http->port() : 0; }
int Server::networkThreads() const { return impl_->http ? impl_->http->threads() : 0; }
std::string Server::url() const {
    return "http://" + impl_->options.address + ":" + std::to_string(port());
}
httpsrv::Router& Server::router() { return *impl_->router; }
treedb::TreeDb& Server::database() { return *impl_->db; }
authsvc::AuthService& Server::auth() { return *impl_->auth; }

// Reads the same path as the start did; with an empty path it sets the built-in rules again. The
// new rules are parsed in full before setRules, so a bad file never replaces the running ones.
// Must not be called after stop(), which resets dbService.
bool Server::reloadRules(std::string* error) {
    auto rules = loadRules(impl_->options.rulesFile, error);
    if (!rules) return false;
    impl_->dbService->setRules(*rules);
    spdlog::info("rules reloaded from {}",
                 impl_->options.rulesFile.empty() ? "the built-in set" : impl_->options.rulesFile);
    return true;
}

void Server::stop() {
    // Held to the end, so a second caller returns only once the first has finished stopping, not
    // while writes are still being committed.
    std::lock_guard lock(impl_->stopMutex);
    if (impl_->stopped) return;
    impl_->stopped = true;
    // Streams first (they would keep connections open), then the requests in flight get
    // their answers, then every queued write is committed.
    if (impl_->auth) impl_->auth->onUserDisabled(nullptr);
    if (impl_->dbService) impl_->dbService->closeStreams();
    // Handlers use dbService and db, so the HTTP server has to stop before either goes.
    if (impl_->http) impl_->http->stop(5);
    // Goes before db is closed, because it works on that tree. Closing db comes last so that the
    // writes of the requests just finished are still taken in.
    impl_->dbService.reset();
    if (impl_->db) impl_->db->close();
    spdlog::info("stopped; every acknowledged write is on disk");
}

// Starts with the default options except for the folder, one network thread and, when given, the
// client ids. The default port 0 means the caller must read the real one from the result.
EmbeddedServer startEmbedded(const std::string& dataDir, std::vector<std::string> webClientIds) {
    ServeOptions options;
    options.dataDir = dataDir;
    options.threads = 1;
    if (!webClientIds.empty()) options.webClientIds = std::move(webClientIds);
    EmbeddedServer out;
    // Turned into a shared_ptr because std::function can hold only copyable captures. On failure
    // the result carries the error, port 0 and an empty stop function, which must not be called.
    auto server = std::shared_ptr<Server>(Server::start(options, &out.error).release());
    if (!server) return out;
    out.port = server->port();
    out.url = server->url();
    // This function is the only owner of the server: when the last copy of it goes, the server is
    // destroyed and thereby stopped. The caller must keep it for as long as the server should run.
    out.stop = [server] { server->stop(); };
    return out;
}

}  // namespace server
