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
//
// The operators' back office from the command line, through a running server's
// /admin/api with the same operator accounts and the same audit log as the web pages.
// The password comes from TARVOLO_ADMIN_PASSWORD or, when that is unset, the first
// line of standard input:
//   tarvolo admin hash-password [--iterations N]      (password on stdin) -> the stored form
//   tarvolo admin cashouts --server URL --operator NAME
//        -> "pending <uid> <day> <amount> <e-mail> <paypal>" per request, oldest first
//   tarvolo admin pay|reject --server URL --operator NAME --uid U --day D [--note N]
//   tarvolo admin switches ... -> "switch <key> <type> <value>"
//   tarvolo admin switch-set ... --key K --value V
//   tarvolo admin fraud-ips ... -> "fraudip <key> <value> read|unread"
//   tarvolo admin fraud-ip-add ... --address A | fraud-ip-remove ... --key ip_N
//   tarvolo admin fraud-ip-renumber ...
//   tarvolo admin flags ... -> "flag <uid> <e-mail> <why>"
//   tarvolo admin players ... [--find TEXT] -> "player <uid> <e-mail> <points> <tokens>"
//   tarvolo admin player ... --uid U [--day yyyy-MM-dd] -> "value <json>"
//   tarvolo admin block|unblock ... --uid U
//   tarvolo admin audit ... [--csv] -> "audit <json>" per entry, newest first, or the CSV
//   tarvolo admin dashboard ... -> "value <json>"
// Changes answer "ok <what happened>" or "error <why>" (exit status 1).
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
#include "sdk/db/http_call.h"
#include "server/admin/password_hash.h"
#include "server/auth/auth_service.h"
#include "server/treedb/tree_db.h"

namespace tarvolo::cli {

namespace {
// One instance is shared by all the subcommands, and several of them bind the same field, such as
// uid, key or day. That works because a run takes exactly one subcommand. A field whose option is
// not given keeps its default, so listen without --count stops after one value.
struct AdminFlags {
    std::string server, device, email, name = "Player", path, json, data, uid;
    std::string clientId = "tarvolo-web-client";
    std::string operatorName, day, note, key, value, address, find;
    bool csv = false;
    int count = 1;
    int intervalMs = 5;
};

// Steps the engine in real time until done() holds.
void runUntil(engine::Engine& eng, const std::function<bool()>& done) {
    // done() is tested before the first step and there is no time limit, so a callback that is
    // waited for has to set its flag on failure too. Each round advances the engine by 5 ms and
    // sleeps 5 ms, which keeps engine time close to real time.
    while (!done()) {
        eng.stepRealtime(0.005);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// std::endl flushes, so a script reading through a pipe gets each line as it is printed and not
// when the process ends.
void say(const std::string& line) { std::cout << line << std::endl; }

// Results go to stdout, one per line; the developer log goes to stderr.
void logToStderr() {
    // The static makes the logger once; spdlog throws when a second logger is registered under the
    // same name.
    static auto logger = spdlog::stderr_logger_mt("admin");
    spdlog::set_default_logger(logger);
}

// Opens the database as the user already signed in on the device, and ends the process with status
// 2 when there is none. The Auth goes back through the reference because the database takes its
// tokens from it; callers declare auth before db, so it is destroyed after it.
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

// Two sign-ins in a row: the Google one yields an ID token and an auth code, and these become the
// credential for the second, whose user id is printed. The exit status stays 1 unless the second
// one completes.
int signup(const AdminFlags& f) {
    engine::Engine eng;
    auto google = sdk::auth::GoogleSignIn::open({f.server, f.device});
    google->configure({.webClientId = f.clientId, .requestIdToken = true});
    // Stands in for the account picker. An e-mail the device already knows is answered with its
    // account id, so repeating signup with it picks the same account; otherwise the choice carries
    // an empty id with the new e-mail and name.
    google->setAccountChooser([f](const std::vector<sdk::auth::DeviceAccount>& known) {
        for (auto& a : known)
            if (a.email == f.email)
                return engine::Task<sdk::auth::AccountChoice>::fromResult({a.accountId});
        return engine::Task<sdk::auth::AccountChoice>::fromResult({"", f.email, f.name, ""});
    });
    auto auth = sdk::auth::Auth::open({f.server, f.device});
    // The callbacks write to these locals by reference, so the function must not return before
    // finished is set; runUntil at the end sees to that.
    bool finished = false;
    int rc = 1;
    google->signIn().then([&](const engine::Task<sdk::auth::GoogleSignInUser>& t) {
        if (!t.isCompleted()) {
            say("error " + t.error());
            // The inner sign-in is not started on this path, so nothing else would set finished
            // and runUntil would loop forever.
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

// Sends numbered updates at a steady pace without waiting for the answer to the one before, so
// several can be under way at once. Refusals show only in the printed lines; the exit status is 0
// either way.
int streamWrites(const AdminFlags& f) {
    engine::Engine eng;
    std::shared_ptr<sdk::auth::Auth> auth;
    auto db = openDevice(f, auth);
    auto ref = db->rootReference().child(f.path);
    int finished = 0;
    for (int i = 1; i <= f.count; ++i) {
        // Both keys travel in one update. For i = 3 it is {"last": 3, "items/3": 3}, so "last"
        // holds the number of the latest write applied while "items" keeps one entry for each.
        ref.updateChildrenAsync({{"last", i}, {"items/" + std::to_string(i), i}})
            .then([i, &finished](const engine::Task<void>& t) {
                // i is captured by value because the loop has moved on by the time the answer
                // arrives; finished is the counter shared by all the callbacks.
                say(t.isCompleted() ? "acked " + std::to_string(i)
                                    : "refused " + std::to_string(i) + " " + t.error());
                ++finished;
            });
        // The pause steps the engine instead of just sleeping, so answers to earlier writes are
        // printed during it. The interval is a minimum: with steps of at least 5 ms, 12 ms becomes
        // about 15.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(f.intervalMs);
        runUntil(eng, [&] { return std::chrono::steady_clock::now() >= until; });
    }
    // Refused writes count as finished too, so this waits for an answer to each write, whichever
    // it is.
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
    // The count is checked between engine steps, so if one step delivers several values, more than
    // --count lines can appear. With --count 0 only an error ends the loop, and the status is then
    // 1.
    runUntil(eng, [&] { return failed || (f.count > 0 && seen >= f.count); });
    return failed ? 1 : 0;
}

// One get, set or update, chosen by op; whatever is neither "get" nor "set" is treated as an
// update. Status 0 means success, 1 that the database call failed, and 2 that the JSON was
// rejected here before anything was sent.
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
            // The text is handed on unparsed, so any kind of JSON value can be given here, while
            // an update needs an object whose keys name the children to change.
            write = ref.setRawJsonValueAsync(f.json);
        } else {
            boost::system::error_code ec;
            auto v = boost::json::parse(f.json, ec);
            // The error_code form of parse does not throw on malformed text, so both bad JSON and
            // a valid non-object such as 5 or [1] end up here.
            if (ec || !v.is_object()) {
                say("error --json must be a JSON object");
                return 2;
            }
            std::map<std::string, boost::json::value> keys;
            for (auto& kv : v.as_object()) keys[std::string(kv.key())] = kv.value();
            write = ref.updateChildrenAsync(keys);
        }
        // Set and update share this handler; write holds whichever task was started above.
        write.then([&](const engine::Task<void>& t) {
            say(t.isCompleted() ? "ok" : "error " + t.error());
            rc = t.isCompleted() ? 0 : 1;
            finished = true;
        });
    }
    runUntil(eng, [&] { return finished; });
    return rc;
}

// Opens the database file directly, with no server or sign-in involved.
int inspect(const AdminFlags& f) {
    std::string error;
    treedb::TreeDb::Options o;
    o.file = f.data + "/tree.sqlite";
    auto db = treedb::TreeDb::open(o, &error);
    if (!db) {
        say("error " + error);
        return 1;
    }
    // Printed before the path is looked at, so a run with a malformed --path still gives this line
    // ahead of its error. Without --path it is the only output.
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
    // Passes a fixed true, so this command can only block; lifting a block goes through "unblock"
    // against a running server.
    auto r = auth->setDisabled(f.uid, true);
    say(r.ok() ? "ok" : "error " + r.error.message);
    return r.ok() ? 0 : 1;
}

// One operator session at a running server's back office.
class OperatorClient {
  public:
    // Logs in; prints "error <why>" and returns nullopt when refused.
    static std::optional<OperatorClient> login(const AdminFlags& f) {
        // A variable that is set but empty still counts as set: the password is then empty and
        // standard input is not read.
        std::string password;
        if (const char* env = std::getenv("TARVOLO_ADMIN_PASSWORD"))
            password = env;
        else
            std::getline(std::cin, password);
        OperatorClient c;
        c.server_ = f.server;
        // cookie_ and csrf_ are still empty at this point, so call sends neither header with the
        // login itself.
        auto reply = c.call("POST", "/admin/api/login",
                            boost::json::serialize(boost::json::object{{"name", f.operatorName},
                                                                       {"password", password}}));
        if (reply.status != 200) {
            say("error " + errorText(reply));
            return std::nullopt;
        }
        auto cookie = reply.headers["set-cookie"];
        // Keeps only the name=value pair and drops the attributes: "sid=abc; Path=/; HttpOnly"
        // becomes "sid=abc". Without a semicolon find gives npos and the whole text is kept.
        c.cookie_ = cookie.substr(0, cookie.find(';'));
        // The token comes in the reply's body, not in a cookie; call repeats it as a header on the
        // requests that follow.
        c.csrf_ = std::string(boost::json::parse(reply.body).at("csrf").as_string());
        return c;
    }
    // Ends the server-side session when the client goes out of scope. An empty cookie marks an
    // object that has no session to end, either because the login was refused or because it was
    // moved from.
    ~OperatorClient() {
        if (!cookie_.empty()) call("POST", "/admin/api/logout", "{}");
    }
    // login returns its local object by moving it into the optional, and the local is then
    // destroyed. The explicit clear keeps that destructor from logging out the session just handed
    // over; a moved-from string is not guaranteed to be empty.
    OperatorClient(OperatorClient&& o) noexcept
        : server_(std::move(o.server_)), cookie_(std::move(o.cookie_)), csrf_(std::move(o.csrf_)) {
        o.cookie_.clear();
    }

    // Blocks until the reply arrives or 60 s have passed, without an engine to step. The session
    // headers are added only once login has filled them in.
    sdk::detail::HttpReply call(const std::string& method, const std::string& path,
                                const std::string& body = "") {
        sdk::detail::HttpCall c;
        c.method = method;
        c.url = server_ + path;
        c.body = body;
        c.timeoutSeconds = 60;
        if (!body.empty()) c.headers["Content-Type"] = "application/json";
        if (!cookie_.empty()) c.headers["Cookie"] = cookie_;
        if (!csrf_.empty()) c.headers["X-CSRF-Token"] = csrf_;
        return sdk::detail::httpCall(c);
    }
    // Picks the most specific reason there is: the transport error if no reply came, then the
    // "error" field of a JSON object, then the bare status. A 502 with an HTML page as its body
    // gives "HTTP 502".
    static std::string errorText(const sdk::detail::HttpReply& r) {
        if (r.networkError()) return r.error;
        boost::system::error_code ec;
        auto v = boost::json::parse(r.body, ec);
        if (!ec && v.is_object() && v.as_object().contains("error"))
            return std::string(v.at("error").as_string());
        return "HTTP " + std::to_string(r.status);
    }

  private:
    // Private, so a client can only come from login.
    OperatorClient() = default;
    std::string server_, cookie_, csrf_;
};

// Percent-encodes everything but letters, digits and - _ . ~ so that a value containing & or =
// cannot split the query string it is put into. "a b@c" becomes "a%20b%40c".
std::string urlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned because isalnum is undefined for negative values and the
    // shift below needs an index from 0 to 15. The byte 0xC3 gives "%C3".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// One column of an output line. A missing or empty value becomes "-" so the columns after it keep
// their place, and a non-string is printed as JSON, so 5000 stays 5000. Spaces inside a string are
// kept: a day such as "05 Jan 2024" takes up three words.
std::string str(const boost::json::value& v, const char* key) {
    auto* x = v.as_object().if_contains(key);
    if (!x) return "-";
    if (x->is_string()) return x->as_string().empty() ? "-" : std::string(x->as_string());
    return boost::json::serialize(*x);
}

// A read: prints what `print` makes of the JSON reply.
int operatorRead(const AdminFlags& f, const std::string& path,
                 const std::function<void(const boost::json::value&)>& print) {
    // Each command logs in anew, and the client's destructor logs out again as this function
    // returns, before the caller passes the status to std::exit.
    auto c = OperatorClient::login(f);
    if (!c) return 1;
    auto reply = c->call("GET", path);
    if (reply.status != 200) {
        say("error " + OperatorClient::errorText(reply));
        return 1;
    }
    // This parse has no error_code, so a 200 reply that is not JSON throws; a reply in another
    // format cannot go through here.
    print(boost::json::parse(reply.body));
    return 0;
}

// A change: prints "ok <message>" or "error <why>".
int operatorChange(const AdminFlags& f, const std::string& path, const boost::json::object& body) {
    auto c = OperatorClient::login(f);
    if (!c) return 1;
    // The POST carries the CSRF token from the login, which call adds by itself.
    auto reply = c->call("POST", path, boost::json::serialize(body));
    if (reply.status != 200) {
        say("error " + OperatorClient::errorText(reply));
        return 1;
    }
    say("ok " + std::string(boost::json::parse(reply.body).at("message").as_string()));
    return 0;
}

// Works locally, without a server or an operator name. The password is read the same way as for
// login.
int hashPassword(int iterations) {
    std::string password;
    if (const char* env = std::getenv("TARVOLO_ADMIN_PASSWORD"))
        password = env;
    else
        std::getline(std::cin, password);
    // size() counts bytes, so an accented letter in UTF-8 counts as two.
    if (password.size() < 10) {
        say("error use a password of at least 10 characters");
        return 1;
    }
    say(admin::hashPassword(password, iterations));
    return 0;
}

// Registers the back-office subcommands. Parsing and the callbacks happen after this function has
// returned, so each callback holds its own copy of the shared pointer to the flags that the
// options write into.
void addOperatorCommands(CLI::App* admin, const std::shared_ptr<AdminFlags>& flags) {
    auto* hash = admin->add_subcommand("hash-password",
                                       "Print the stored form of a password (read from stdin)");
    // On the heap for the same reason: the option stores into it during parsing, when the locals
    // here are gone.
    auto iterations = std::make_shared<int>(admin::kDefaultPasswordIterations);
    // Fewer rounds make each sign-in with the password cheaper (and a guess cheaper too): for
    // throwaway operators in tests and trials, not for a server on the internet.
    hash->add_option("--iterations", *iterations, "PBKDF2 rounds (default 600000)")
        ->check(CLI::Range(1000, 10'000'000));
    hash->callback([iterations] { std::exit(hashPassword(*iterations)); });

    // Adds a subcommand with the two options each back-office call needs. It captures by
    // reference, which is enough since it is used only while registering.
    auto op = [&](const char* name, const char* help) {
        auto* c = admin->add_subcommand(name, help);
        c->add_option("--server", flags->server, "Server address, http://127.0.0.1:PORT")
            ->required();
        c->add_option("--operator", flags->operatorName, "Operator name")->required();
        return c;
    };
    op("cashouts", "List pending cash-out requests, oldest first")->callback([flags] {
        std::exit(operatorRead(*flags, "/admin/api/cashouts", [](const boost::json::value& v) {
            for (auto& r : v.as_array())
                say("pending " + str(r, "uid") + " " + str(r, "day") + " " + str(r, "amount") +
                    " " + str(r, "email") + " " + str(r, "paypalEmail"));
        }));
    });
    // Both commands post to the same address and differ only in the decision sent, "paid" or
    // "rejected". The loop variable points to a string literal, so the copy in the callback is
    // still valid when it runs later.
    for (const char* decision : {"pay", "reject"}) {
        // The literal is wrapped in std::string because == on two char pointers would compare
        // addresses, not text.
        auto* c = op(decision, decision == std::string("pay") ? "Mark a cash-out request paid"
                                                              : "Reject a cash-out request");
        c->add_option("--uid", flags->uid)->required();
        c->add_option("--day", flags->day, "The request's day key, e.g. \"05 Jan 2024\"")
            ->required();
        c->add_option("--note", flags->note);
        c->callback([flags, decision] {
            std::exit(
                operatorChange(*flags, "/admin/api/cashouts/settle",
                               {{"uid", flags->uid},
                                {"day", flags->day},
                                {"decision", decision == std::string("pay") ? "paid" : "rejected"},
                                {"note", flags->note}}));
        });
    }
    op("switches", "List the global switches")->callback([flags] {
        std::exit(operatorRead(*flags, "/admin/api/switches", [](const boost::json::value& v) {
            for (auto& s : v.as_array())
                say("switch " + str(s, "key") + " " + str(s, "type") + " " + str(s, "value"));
        }));
    });
    auto* set = op("switch-set", "Set a global switch (its type is checked)");
    set->add_option("--key", flags->key)->required();
    set->add_option("--value", flags->value)->required();
    // The value is sent as the text typed on the command line, whatever the switch's type.
    set->callback([flags] {
        std::exit(operatorChange(*flags, "/admin/api/switches",
                                 {{"key", flags->key}, {"value", flags->value}}));
    });
    // This and "flags" read the same address; one prints the "entries" array of the reply, the
    // other its "flags" array.
    op("fraud-ips", "List the blocked address ranges")->callback([flags] {
        std::exit(operatorRead(*flags, "/admin/api/fraud", [](const boost::json::value& v) {
            for (auto& e : v.at("entries").as_array())
                say("fraudip " + str(e, "key") + " " + str(e, "value") + " " +
                    (e.at("read").as_bool() ? "read" : "unread"));
        }));
    });
    auto* add = op("fraud-ip-add", "Block an address range (203.0 or 203.0.113.7)");
    add->add_option("--address", flags->address)->required();
    add->callback([flags] {
        std::exit(operatorChange(*flags, "/admin/api/fraud/add", {{"address", flags->address}}));
    });
    // Keys do not stay with their ranges. After ip_2 of three is removed, the former ip_3 is ip_2,
    // so list the ranges again before removing another one.
    auto* remove = op("fraud-ip-remove", "Remove a blocked range; the rest are renumbered");
    remove->add_option("--key", flags->key, "ip_N")->required();
    remove->callback([flags] {
        std::exit(operatorChange(*flags, "/admin/api/fraud/remove", {{"key", flags->key}}));
    });
    op("fraud-ip-renumber", "Renumber the blocked ranges ip_1 ... ip_N")->callback([flags] {
        // The empty object is serialized as "{}", so the request still has a JSON body and its
        // Content-Type.
        std::exit(operatorChange(*flags, "/admin/api/fraud/renumber", {}));
    });
    op("flags", "Players the fraud checks flag")->callback([flags] {
        std::exit(operatorRead(*flags, "/admin/api/fraud", [](const boost::json::value& v) {
            for (auto& e : v.at("flags").as_array())
                say("flag " + str(e, "uid") + " " + str(e, "email") + " " + str(e, "reason"));
        }));
    });
    auto* players = op("players", "Find players by e-mail or id");
    players->add_option("--find", flags->find);
    players->callback([flags] {
        // Without --find the query goes out as "q=" with nothing after it.
        std::exit(operatorRead(*flags, "/admin/api/players?q=" + urlEncode(flags->find),
                               [](const boost::json::value& v) {
                                   for (auto& p : v.as_array())
                                       say("player " + str(p, "uid") + " " + str(p, "email") + " " +
                                           str(p, "points") + " " + str(p, "tokens"));
                               }));
    });
    auto* player = op("player", "A player's record, settings, history and activity of a day");
    player->add_option("--uid", flags->uid)->required();
    player->add_option("--day", flags->day, "Activity day, yyyy-MM-dd");
    player->callback([flags] {
        // An omitted --day is sent as an empty "day=" parameter; it is not left out.
        std::exit(operatorRead(
            *flags,
            "/admin/api/player?uid=" + urlEncode(flags->uid) + "&day=" + urlEncode(flags->day),
            [](const boost::json::value& v) { say("value " + boost::json::serialize(v)); }));
    });
    // One address serves both verbs; the "disabled" field is true for block and false for unblock.
    for (const char* verb : {"block", "unblock"}) {
        auto* c = op(verb, verb == std::string("block") ? "Block a player's sign-in"
                                                        : "Let a blocked player sign in again");
        c->add_option("--uid", flags->uid)->required();
        c->callback([flags, verb] {
            std::exit(
                operatorChange(*flags, "/admin/api/players/disable",
                               {{"uid", flags->uid}, {"disabled", verb == std::string("block")}}));
        });
    }
    auto* audit = op("audit", "The audit log, newest first");
    audit->add_flag("--csv", flags->csv, "All of it as CSV, oldest first");
    audit->callback([flags] {
        // The CSV reply is not JSON, so it cannot go through operatorRead and is fetched here
        // instead.
        if (flags->csv) {
            auto c = OperatorClient::login(*flags);
            if (!c) std::exit(1);
            auto reply = c->call("GET", "/admin/api/audit.csv");
            if (reply.status != 200) {
                say("error " + OperatorClient::errorText(reply));
                std::exit(1);
            }
            // Written as received, with no line ending added, so redirected output holds exactly
            // the server's bytes.
            std::cout << reply.body << std::flush;
            std::exit(0);
        }
        std::exit(operatorRead(*flags, "/admin/api/audit", [](const boost::json::value& v) {
            for (auto& e : v.as_array()) say("audit " + boost::json::serialize(e));
        }));
    });
    op("dashboard", "Today's figures and the last two weeks")->callback([flags] {
        std::exit(operatorRead(*flags, "/admin/api/dashboard", [](const boost::json::value& v) {
            say("value " + boost::json::serialize(v));
        }));
    });
}
}  // namespace

// Builds the whole "admin" command tree. The flags live as long as the callbacks that share them,
// which outlast this function.
void addAdminCommand(CLI::App& app) {
    auto flags = std::make_shared<AdminFlags>();
    auto* admin = app.add_subcommand("admin", "Operator and test-client tools for the backends");
    admin->require_subcommand(1);
    // Runs before the subcommand's own arguments are handled, so log lines are already going to
    // stderr when a command starts and cannot mix with the results on stdout.
    admin->preparse_callback([](size_t) { logToStderr(); });
    // The counterpart of op for the client tools: a server and a device folder in place of an
    // operator.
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
    // The command's return value becomes the exit status. std::exit ends the process from inside
    // the parse, so whatever follows parsing in the caller does not run; the locals of signup are
    // already destroyed by then.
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

    // get, set and update share one registration. --json is optional to the parser for all three,
    // and get ignores it.
    for (const char* op : {"get", "set", "update"}) {
        auto* c = client(op, "Read, replace or update a path");
        c->add_option("--path", flags->path)->required();
        c->add_option("--json", flags->json);
        c->callback([flags, op] { std::exit(once(*flags, op)); });
    }

    // inspect and disable-user are added without client because they work on the data folder
    // itself and take no server address.
    auto* inspectCmd = admin->add_subcommand("inspect", "Read a stopped server's database");
    inspectCmd->add_option("--data", flags->data)->required();
    inspectCmd->add_option("--path", flags->path);
    inspectCmd->callback([flags] { std::exit(inspect(*flags)); });

    auto* disable = admin->add_subcommand("disable-user", "Block a user (server stopped)");
    disable->add_option("--data", flags->data)->required();
    disable->add_option("--uid", flags->uid)->required();
    disable->callback([flags] { std::exit(disableUser(*flags)); });

    addOperatorCommands(admin, flags);
}

}  // namespace tarvolo::cli
