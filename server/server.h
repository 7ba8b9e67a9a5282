#pragma once
// One process's backends: the realtime database and the sign-in service behind one
// HTTP server. `tarvolo serve` runs it on its own; `tarvolo play` embeds it.
//
// Other services add their routes in installServices (server.cpp), or at any time with
// server.router().add(...); see server/http/router.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/http/router.h"

namespace treedb {
class TreeDb;
}
namespace authsvc {
class AuthService;
}

namespace server {

class ManualClock;

struct ServeOptions {
    std::string dataDir = "tarvolo-data";
    std::string address = "127.0.0.1";
    uint16_t port = 0;        // 0 picks a free port
    std::string rulesFile;    // "" = the built-in rules
    std::string versionFile;  // served at /tarvolo/version.json; "" = the shipped one
    int threads = 0;          // network threads; 0: one per core the process may run on
    int deliveryThreads = 0;  // threads handing database events to streams; 0: as cores allow
    // Whether those threads write the events to the streams' sockets themselves (then one per
    // core by default), or hand them to the network threads (in rounds, one wake per thread).
    bool deliveringThreadsSend = false;
    size_t maxBodyBytes = 16u << 20;
    size_t maxBodyBytesInAll = 256u << 20;  // request bodies held at once (503 past it)
    // Connections: open at once in all (0: what the descriptor limit allows) and per address
    // (loopback addresses count only in all), and how long an idle one stays open.
    size_t maxConnections = 0;
    size_t maxConnectionsPerAddress = 256;
    double idleTimeoutSeconds = 30;
    size_t maxWriteValues = 20'000;  // values one database write may set (more: 413)
    size_t maxStreamsPerUser = 32;   // event streams one user may hold open (more: 429)
    // Values one read or a stream's first event may hold (more: 413): the copy is made under
    // the tree's lock.
    size_t maxReadValues = 200'000;
    // Stored data (bytes of paths and JSON texts) per user, counted over every collection's
    // node of the user's id, and in all; a write past either is refused (413, 507).
    int64_t dataBudgetPerUserBytes = 4 << 20;
    int64_t dataBudgetBytes = int64_t{1} << 30;
    // Audiences a Google-account id token may carry: the tools' own client and the
    // placeholder the game's content settings ship with (a real build sets its own).
    std::vector<std::string> webClientIds = {
        "tarvolo-web-client",
        "000000000000-placeholderplaceholderplaceholde.apps.googleusercontent.com"};
    double keepAliveSeconds = 25;
    int64_t idTokenSeconds = 3600;
    int64_t jackpotStartAmount = 100000000;  // what a slot game's pot holds when new or just won
    // The back office's settings (operators, sessions), the config file's "admin" object;
    // see server/admin/admin_routes.h.
    boost::json::object admin;
    double rankingDeviceBurst = 40;      // slot-service requests one device may make at once
    double rankingDevicePerSecond = 10;  // and keep making each second
    int jackpotClaimsPerHour = 6;        // new jackpot claims one device may make within an hour
    std::vector<std::string> jackpotGames{"Game", "Game2", "Game3"};  // the games with a pot
    std::string geoipFile;  // the geo-IP table; "" = the one shipped in content/server/geoip.json
    // Tests only: the clock id tokens and their streams expire by, moved by the test (see
    // server/manual_clock.h); null: the system clock. Not a config file field.
    std::shared_ptr<ManualClock> clock;
};

// Reads a JSON config file ({"address", "port", "dataDir", "rules", "versionFile", "threads",
// "maxBodyBytes", "maxBodyBytesInAll", "maxConnections", "maxConnectionsPerAddress",
// "idleTimeoutSeconds", "maxWriteValues", "maxReadValues", "maxStreamsPerUser",
// "dataBudgetPerUserBytes", "dataBudgetBytes", "webClientIds", "keepAliveSeconds",
// "idTokenSeconds", "admin", "geoipFile"}) over `options`; false with *error when the file is
// unreadable or a field has the wrong type.
bool loadConfig(const std::string& file, ServeOptions& options, std::string* error);

class Server {
  public:
    // Opens the data folder and starts listening; nullptr with *error on failure.
    static std::unique_ptr<Server> start(const ServeOptions& options, std::string* error);
    ~Server();

    uint16_t port() const;
    // Threads serving connections (ServeOptions::threads, or the cores the process may use).
    int networkThreads() const;
    // "http://127.0.0.1:PORT"
    std::string url() const;
    httpsrv::Router& router();
    treedb::TreeDb& database();
    authsvc::AuthService& auth();
    // Reads the rules file again; false (rules unchanged) with *error when it is invalid.
    bool reloadRules(std::string* error);
    // Stops accepting, lets requests being handled finish, commits every queued write.
    void stop();

    struct Impl;

  private:
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The services inside another process (the game's embedded default).
struct EmbeddedServer {
    uint16_t port = 0;
    std::string url;
    std::function<void()> stop;  // safe to call more than once
    std::string error;           // set (and port 0) when it could not start
};
EmbeddedServer startEmbedded(const std::string& dataDir,
                             std::vector<std::string> webClientIds = {});

}  // namespace server
