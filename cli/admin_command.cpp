// `tarvolo admin`: operator and test-client tools for the backends. The client tools act
// as one device (its folder keeps the signed-in user, the journal and the cache) and
// print one line per result, so scripts and tests can follow them:
//
//   tarvolo admin signup --server URL --device DIR --email E      -> "uid <uid>"
//   tarvolo admin write  --server URL --device DIR --path P --count N
//        N updates {"last": i, "items/i": i}      -> "acked i" | "refused i <why>", then "done"
//   tarvolo admin listen --server URL --device DIR --path P [--count K]
//        -> "value <json>" per delivery | "error <why>"
//   tarvolo admin get|set|update --server URL --device DIR --path P [--json J]
//        -> "value <json>" | "ok" | "error <why>"
//   tarvolo admin inspect --data DIR [--path P]   (server stopped) -> "writes <n>", "value <json>"
//   tarvolo admin disable-user --data DIR --uid U (server stopped) -> "ok" | "error <why>"
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <boost/json.hpp>
#include <chrono>
#include <iostream>
#include <thread>

#include "cli/commands.h"
#include "engine/core/engine.h"
#include "sdk/auth/auth.h"
#include "sdk/auth/google_sign_in.h"
#include "sdk/db/database.h"
#include "server/auth/auth_service.h"
#include "server/treedb/tree_db.h"

namespace tarvolo::cli {

namespace {
struct AdminFlags {
    std::string server, device, email, name = "Player", path, json, data, uid;
    std::string clientId = "tarvolo-web-client";
    int count = 1;
    int intervalMs = 5;
};

// Steps the engine in real time until done() holds.
void runUntil(engine::Engine& eng, const std::function<bool()>& done) {
    while (!done()) {
        eng.stepRealtime(0.005);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void say(const std::string& line) { std::cout << line << std::endl; }

// Results go to stdout, one per line; the developer log goes to stderr.
void logToStderr() {
    static auto logger = spdlog::stderr_logger_mt("admin");
    spdlog::set_default_logger(logger);
}

std::shared_ptr<sdk::db::Database> openDevice(const AdminFlags& f,
                                              std::shared_ptr<sdk::auth::Auth>& auth) {
    auth = sdk::auth::Auth::open({f.server, f.device});
    if (!auth->currentUser()) {
        say("error no user is signed in on this device");
        std::exit(2);
    }
    sdk::db::DatabaseOptions o;
    o.url = f.server;
    o.deviceDir = f.device;
    o.maxBackoffSeconds = 1;
    return sdk::db::Database::open(o, auth->tokenSource());
}

int signup(const AdminFlags& f) {
    engine::Engine eng;
    auto google = sdk::auth::GoogleSignIn::open({f.server, f.device});
    google->configure({.webClientId = f.clientId, .requestIdToken = true});
    google->setAccountChooser([f](const std::vector<sdk::auth::DeviceAccount>& known) {
        for (auto& a : known)
            if (a.email == f.email)
                return engine::Task<sdk::auth::AccountChoice>::fromResult({a.accountId});
        return engine::Task<sdk::auth::AccountChoice>::fromResult({"", f.email, f.name, ""});
    });
    auto auth = sdk::auth::Auth::open({f.server, f.device});
    bool finished = false;
    int rc = 1;
    google->signIn().then([&](const engine::Task<sdk::auth::GoogleSignInUser>& t) {
        if (!t.isCompleted()) {
            say("error " + t.error());
            finished = true;
            return;
        }
        auth->signInWithCredentialAsync(sdk::auth::GoogleAuthProvider::getCredential(
                                            t.result().idToken, t.result().authCode))
            .then([&](const engine::Task<sdk::auth::User>& u) {
                if (u.isCompleted()) {
                    say("uid " + u.result().userId());
                    rc = 0;
                } else {
                    say("error " + u.error());
                }
                finished = true;
            });
    });
    runUntil(eng, [&] { return finished; });
    return rc;
}

int streamWrites(const AdminFlags& f) {
    engine::Engine eng;
    std::shared_ptr<sdk::auth::Auth> auth;
    auto db = openDevice(f, auth);
    auto ref = db->rootReference().child(f.path);
    int finished = 0;
    for (int i = 1; i <= f.count; ++i) {
        ref.updateChildrenAsync({{"last", i}, {"items/" + std::to_string(i), i}})
            .then([i, &finished](const engine::Task<void>& t) {
                say(t.isCompleted() ? "acked " + std::to_string(i)
                                    : "refused " + std::to_string(i) + " " + t.error());
                ++finished;
            });
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(f.intervalMs);
        runUntil(eng, [&] { return std::chrono::steady_clock::now() >= until; });
    }
    runUntil(eng, [&] { return finished == f.count; });
    say("done");
    return 0;
}

int listen(const AdminFlags& f) {
    engine::Engine eng;
    std::shared_ptr<sdk::auth::Auth> auth;
    auto db = openDevice(f, auth);
    int seen = 0;
    bool failed = false;
    db->rootReference().child(f.path).addValueChangedListener(
        [&](const sdk::db::ValueChangedEventArgs& a) {
            if (a.databaseError) {
                say("error " + a.databaseError->message);
                failed = true;
                return;
            }
            say("value " + a.snapshot.getRawJsonValue());
            ++seen;
        });
    runUntil(eng, [&] { return failed || (f.count > 0 && seen >= f.count); });
    return failed ? 1 : 0;
}

int once(const AdminFlags& f, const std::string& op) {
    engine::Engine eng;
    std::shared_ptr<sdk::auth::Auth> auth;
    auto db = openDevice(f, auth);
    auto ref = db->rootReference().child(f.path);
    bool finished = false;
    int rc = 1;
    if (op == "get") {
        ref.getValueAsync().then([&](const engine::Task<sdk::db::DataSnapshot>& t) {
            say(t.isCompleted() ? "value " + t.result().getRawJsonValue() : "error " + t.error());
            rc = t.isCompleted() ? 0 : 1;
            finished = true;
        });
    } else {
        engine::Task<void> write;
        if (op == "set") {
            write = ref.setRawJsonValueAsync(f.json);
        } else {
            boost::system::error_code ec;
            auto v = boost::json::parse(f.json, ec);
            if (ec || !v.is_object()) {
                say("error --json must be a JSON object");
                return 2;
            }
            std::map<std::string, boost::json::value> keys;
            for (auto& kv : v.as_object()) keys[std::string(kv.key())] = kv.value();
            write = ref.updateChildrenAsync(keys);
        }
        write.then([&](const engine::Task<void>& t) {
            say(t.isCompleted() ? "ok" : "error " + t.error());
            rc = t.isCompleted() ? 0 : 1;
            finished = true;
        });
    }
    runUntil(eng, [&] { return finished; });
    return rc;
}

int inspect(const AdminFlags& f) {
    std::string error;
    treedb::TreeDb::Options o;
    o.file = f.data + "/tree.sqlite";
    auto db = treedb::TreeDb::open(o, &error);
    if (!db) {
        say("error " + error);
        return 1;
    }
    say("writes " + std::to_string(db->stats().appliedSeq));
    if (!f.path.empty()) {
        auto p = treedb::Path::parse(f.path, &error);
        if (!p) {
            say("error " + error);
            return 1;
        }
        say("value " + treedb::serializeSorted(db->read(*p).value));
    }
    return 0;
}

int disableUser(const AdminFlags& f) {
    std::string error;
    authsvc::AuthOptions o;
    o.dataDir = f.data;
    auto auth = authsvc::AuthService::open(o, &error);
    if (!auth) {
        say("error " + error);
        return 1;
    }
    auto r = auth->setDisabled(f.uid, true);
    say(r.ok() ? "ok" : "error " + r.error.message);
    return r.ok() ? 0 : 1;
}
}  // namespace

void addAdminCommand(CLI::App& app) {
    auto flags = std::make_shared<AdminFlags>();
    auto* admin = app.add_subcommand("admin", "Operator and test-client tools for the backends");
    admin->require_subcommand(1);
    admin->preparse_callback([](size_t) { logToStderr(); });
    auto client = [&](const char* name, const char* help) {
        auto* c = admin->add_subcommand(name, help);
        c->add_option("--server", flags->server, "Server address, http://127.0.0.1:PORT")
            ->required();
        c->add_option("--device", flags->device, "Device folder")->required();
        return c;
    };
    auto* signupCmd = client("signup", "Create or pick an account on this device and sign it in");
    signupCmd->add_option("--email", flags->email)->required();
    signupCmd->add_option("--name", flags->name);
    signupCmd->add_option("--client-id", flags->clientId);
    signupCmd->callback([flags] { std::exit(signup(*flags)); });

    auto* writeCmd = client("write", "Stream numbered updates to a path");
    writeCmd->add_option("--path", flags->path)->required();
    writeCmd->add_option("--count", flags->count);
    writeCmd->add_option("--interval-ms", flags->intervalMs);
    writeCmd->callback([flags] { std::exit(streamWrites(*flags)); });

    auto* listenCmd = client("listen", "Print every value of a path");
    listenCmd->add_option("--path", flags->path)->required();
    listenCmd->add_option("--count", flags->count, "Stop after this many values (0: never)");
    listenCmd->callback([flags] { std::exit(listen(*flags)); });

    for (const char* op : {"get", "set", "update"}) {
        auto* c = client(op, "Read, replace or update a path");
        c->add_option("--path", flags->path)->required();
        c->add_option("--json", flags->json);
        c->callback([flags, op] { std::exit(once(*flags, op)); });
    }

    auto* inspectCmd = admin->add_subcommand("inspect", "Read a stopped server's database");
    inspectCmd->add_option("--data", flags->data)->required();
    inspectCmd->add_option("--path", flags->path);
    inspectCmd->callback([flags] { std::exit(inspect(*flags)); });

    auto* disable = admin->add_subcommand("disable-user", "Block a user (server stopped)");
    disable->add_option("--data", flags->data)->required();
    disable->add_option("--uid", flags->uid)->required();
    disable->callback([flags] { std::exit(disableUser(*flags)); });
}

}  // namespace tarvolo::cli
