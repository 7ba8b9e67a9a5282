/*
 * Serves the back office under /admin, as HTML pages for a browser and as JSON calls under
 * /admin/api/. installBackOffice hooks the router to a BackOfficeService, whose one worker thread
 * takes each queued request through handle and route to pageRoute or apiRoute, which call the
 * BackOffice and shape its result. A login comes first, because everything but the static files
 * and the login itself needs the session cookie, and a POST must also repeat the session's CSRF
 * token. The outcome of a form post waits in a map keyed by session until the next page shows it.
 */
#include "server/admin/admin_routes.h"

#include <openssl/crypto.h>
#include <spdlog/spdlog.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "server/admin/admin_pages.h"
#include "server/admin/back_office.h"
#include "server/admin/password_hash.h"
#include "server/auth/jwt.h"
#include "server/http/router.h"
#include "server/treedb/value_tree.h"

namespace admin {

namespace json = boost::json;
using httpsrv::Request;
using httpsrv::Response;

namespace {
// The two cookies are set with different paths: the session's covers /admin and all below it, the
// login form's only /admin/login, so the browser leaves the latter out of other requests.
constexpr const char* kSessionCookie = "tarvolo_admin";
constexpr const char* kLoginCookie = "tarvolo_admin_login";

// Splits the Cookie header at semicolons. For "a=1; b=2" the first part is "a=1", then " b=2"
// loses its leading space, giving a to 1 and b to 2. A part without "=" is dropped, a value may
// itself contain "=", and emplace keeps the first of two cookies with the same name.
std::map<std::string, std::string> cookies(const Request& r) {
    std::map<std::string, std::string> out;
    std::string h = r.header("cookie");
    size_t i = 0;
    while (i < h.size()) {
        size_t end = h.find(';', i);
        if (end == std::string::npos) end = h.size();
        std::string part = h.substr(i, end - i);
        size_t b = part.find_first_not_of(' ');
        if (b != std::string::npos) part = part.substr(b);
        size_t eq = part.find('=');
        if (eq != std::string::npos) out.emplace(part.substr(0, eq), part.substr(eq + 1));
        i = end + 1;
    }
    return out;
}

// An empty secret matches nothing, so a missing token can't pass by equalling another missing one.
// CRYPTO_memcmp takes the same time wherever the bytes differ; it needs equal lengths, hence the
// size test before it.
bool sameSecret(const std::string& a, const std::string& b) {
    return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Response html(int status, std::string body) {
    return Response::text(status, std::move(body), "text/html; charset=utf-8");
}
// 303 makes the browser fetch the target with GET even after a POST, so reloading the resulting
// page doesn't send the form again.
Response redirect(const std::string& to) {
    Response r = Response::text(303, "", "text/plain; charset=utf-8");
    r.headers.push_back({"Location", to});
    return r;
}
json::value toJson(const CashoutRequest& r) {
    json::object o{{"uid", r.uid},
                   {"day", r.day},
                   {"isoDay", r.isoDay},
                   {"amount", r.amount},
                   {"dollars", r.dollars},
                   {"status", r.status},
                   {"email", r.email},
                   {"paypalEmail", r.paypalEmail},
                   {"record", r.record},
                   {"player", r.player},
                   {"paidBefore", r.paidBefore},
                   {"requestsBefore", r.requestsBefore}};
    return o;
}
// The keys are what API clients read; note that operatorName goes out as "operator".
json::value toJson(const AuditEntry& e) {
    return json::object{{"id", e.id},           {"at", e.at},         {"operator", e.operatorName},
                        {"channel", e.channel}, {"action", e.action}, {"target", e.target},
                        {"detail", e.detail}};
}
// A refused outcome keeps its own status and message, so the caller of the API sees the same text
// a page would show as its notice or error.
Response outcomeJson(const Outcome& o) {
    if (o.ok()) return Response::json(200, json::object{{"ok", true}, {"message", o.message}});
    return Response::error(o.status, o.message);
}
// Reads a JSON member as text, so that API calls can feed the same BackOffice methods as form
// fields do. A missing key gives "", a string its bare content and a boolean "true" or "false";
// other values go through serializeSorted.
std::string field(const json::object& o, const char* key) {
    auto* v = o.if_contains(key);
    if (!v) return {};
    if (v->is_string()) return std::string(v->get_string());
    if (v->is_bool()) return v->get_bool() ? "true" : "false";
    return treedb::serializeSorted(*v);
}
}  // namespace

// Stops at the first problem, returning nullopt with the reason in *error, which may be null.
// Absent keys keep the defaults of BackOfficeConfig, and a section without "operators" is valid
// and yields no accounts.
std::optional<BackOfficeConfig> parseBackOfficeConfig(const json::object& section,
                                                      std::string* error) {
    BackOfficeConfig c;
    auto fail = [&](const std::string& why) -> std::optional<BackOfficeConfig> {
        if (error) *error = "admin config: " + why;
        return std::nullopt;
    };
    if (auto* ops = section.if_contains("operators")) {
        if (!ops->is_array()) return fail("\"operators\" must be an array");
        for (auto& op : ops->get_array()) {
            if (!op.is_object()) return fail("each operator must be an object");
            auto& o = op.get_object();
            auto* name = o.if_contains("name");
            auto* hash = o.if_contains("passwordHash");
            if (!name || !name->is_string() || name->get_string().empty() || !hash ||
                !hash->is_string())
                return fail("each operator needs a \"name\" and a \"passwordHash\"");
            // checkStoredHash returns an empty text for a usable hash. Checking here makes a bad
            // one fail the start-up configuration with the operator's name, not a later login.
            std::string why = checkStoredHash(std::string(hash->get_string()));
            if (!why.empty())
                return fail("operator " + std::string(name->get_string()) + ": " + why);
            c.operators.push_back(
                {std::string(name->get_string()), std::string(hash->get_string())});
        }
    }
    // to_number and as_bool throw on a value of the wrong type, and to_number also on a fraction
    // such as 1.5; the catch turns that into an ordinary config error. Both durations are stored
    // in seconds: 30 idle minutes become 1800, 8 session hours become 28800.
    try {
        if (auto* v = section.if_contains("sessionIdleMinutes"))
            c.sessions.idleSeconds = v->to_number<int64_t>() * 60;
        if (auto* v = section.if_contains("sessionHours"))
            c.sessions.lifetimeSeconds = v->to_number<int64_t>() * 3600;
        if (auto* v = section.if_contains("secureCookies")) c.secureCookies = v->as_bool();
    } catch (const std::exception& e) {
        return fail(std::string("a field has the wrong type (") + e.what() + ")");
    }
    return c;
}

// Owns the store, the sessions, the pending messages and the worker thread. Requests enter through
// post, and handle then runs on the worker, one request at a time.
class BackOfficeService {
  public:
    // Members are built in the order they are declared, not the order written here: office_ uses
    // *store_, and the worker may touch any other member as soon as it starts.
    BackOfficeService(treedb::TreeDb& db, authsvc::AuthService& auth,
                      std::unique_ptr<AdminStore> store, const BackOfficeConfig& config,
                      std::function<int64_t()> clock)
        : store_(std::move(store)),
          office_(db, auth, *store_, clock),
          sessions_(config.operators, config.sessions, clock),
          config_(config),
          worker_([this] { run(); }) {}

    // Sets the flag under the mutex so that the worker can't miss it between testing its condition
    // and going to sleep. The lock is released before join, since the worker needs it to take the
    // remaining jobs, and the members are destroyed only after the thread has ended.
    ~BackOfficeService() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    // Operator work (slow hashes, whole-tree reads, waits for commits) runs on one thread
    // of its own, in arrival order, so the server's threads never wait for it.
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    // Answers one request and doesn't let a std::exception escape into the worker loop, where it
    // would end the process. The details go to the log and the client gets a fixed text.
    Response handle(const Request& r) {
        Response out;
        try {
            out = route(r);
        } catch (const std::exception& e) {
            spdlog::error("back office: {} {} failed: {}", r.method, r.path, e.what());
            out = Response::error(500, "The back office could not answer this request");
        }
        // Added after the catch so that error replies carry these headers too. The content policy
        // admits styles and scripts only from this server, which is why the pages load admin.css
        // and admin.js; an inline script or style attribute would be ignored by the browser.
        out.headers.push_back({"Cache-Control", "no-store"});
        out.headers.push_back({"X-Content-Type-Options", "nosniff"});
        out.headers.push_back({"X-Frame-Options", "DENY"});
        out.headers.push_back({"Referrer-Policy", "same-origin"});
        out.headers.push_back(
            {"Content-Security-Policy",
             "default-src 'none'; style-src 'self'; script-src 'self'; img-src 'self' data:; "
             "form-action 'self'; frame-ancestors 'none'; base-uri 'none'"});
        return out;
    }

  private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                // Wakes for a job or for shutdown. The thread returns only when the queue is
                // empty, so with three jobs waiting when stopping_ is set, all three still run.
                wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs outside the lock, so post can queue more work while a slow job is under way.
            job();
        }
    }

    // Builds a Set-Cookie value. With secureCookies off, clearing the session gives
    // "tarvolo_admin=; Path=/admin; HttpOnly; SameSite=Strict; Max-Age=0", and Max-Age=0 makes the
    // browser drop the cookie. Scripts can't read these cookies and other sites' requests don't
    // carry them.
    std::string cookie(const std::string& name, const std::string& value, const std::string& path,
                       bool clear = false) const {
        std::string c = name + "=" + value + "; Path=" + path + "; HttpOnly; SameSite=Strict";
        if (config_.secureCookies) c += "; Secure";
        if (clear) c += "; Max-Age=0";
        return c;
    }

    // Puts one fresh random token both in the form and in a cookie; formLogin accepts the post
    // only if the two agree. There is no session yet to hold a token. Each new login page replaces
    // the cookie, so a form opened earlier in the same browser is refused once and shown anew.
    Response loginPage(int status, const std::string& error) {
        std::string token = authsvc::randomHex(16);
        Response r = html(status, pages::login(token, error));
        r.headers.push_back({"Set-Cookie", cookie(kLoginCookie, token, "/admin/login")});
        return r;
    }

    // Collects what each page needs around its content and takes the session's waiting message
    // with it. The message is erased here, so calling frame twice for one response would lose it
    // from the second.
    pages::Frame frame(const OperatorSession& s) {
        pages::Frame f{s.operatorName, s.csrf, {}, {}};
        std::lock_guard lock(flashMutex_);
        auto it = flash_.find(s.id);
        if (it != flash_.end()) {
            (it->second.first ? f.notice : f.error) = it->second.second;
            flash_.erase(it);
        }
        return f;
    }
    // Redirects after a form post, with its outcome shown once on the next page.
    Response after(const OperatorSession& s, const Outcome& o, const std::string& to) {
        {
            std::lock_guard lock(flashMutex_);
            flash_[s.id] = {o.ok(), o.message};
        }
        return redirect(to);
    }

    // The order matters: static files and logins are answered before the session check, since the
    // login page needs them while nobody is logged in. Everything after it can rely on a valid
    // session, and every POST on a checked CSRF token.
    Response route(const Request& r) {
        const std::string& p = r.path;
        if (p == "/admin/static/admin.css" && r.method == "GET")
            return Response::text(200, pages::styleSheet(), "text/css; charset=utf-8");
        if (p == "/admin/static/admin.js" && r.method == "GET")
            return Response::text(200, pages::script(), "text/javascript; charset=utf-8");
        if (p == "/admin/login") {
            if (r.method == "GET") return loginPage(200, "");
            if (r.method == "POST") return formLogin(r);
            return Response::error(405, "Method not allowed");
        }
        if (p == "/admin/api/login" && r.method == "POST") return apiLogin(r);

        // rfind with position 0 matches only at the start of the path. The flag decides whether
        // refusals go out as JSON or HTML, and which router and audit channel the request gets.
        const bool api = p.rfind("/admin/api/", 0) == 0;
        auto c = cookies(r);
        auto it = c.find(kSessionCookie);
        auto session = it == c.end() ? std::nullopt : sessions_.find(it->second);
        // Only a page GET is redirected to the login. A form post gets a 401 page instead, as its
        // data would be lost in a redirect, and an API client gets a status it can test.
        if (!session) {
            if (!api && r.method == "GET") return redirect("/admin/login");
            return api ? Response::error(401, "Log in first")
                       : html(401,
                              "<!doctype html><title>Log in first</title><p>Your session "
                              "has ended. <a href=\"/admin/login\">Log in</a></p>");
        }
        if (r.method != "GET" && r.method != "POST")
            return Response::error(405, "Method not allowed");
        // Only POST is checked, so a new action that changes data has to be a POST to get this
        // protection. API clients must send the token in the x-csrf-token header; page forms may
        // use the "csrf" field instead.
        if (r.method == "POST") {
            std::string token = r.header("x-csrf-token");
            if (token.empty() && !api) token = r.form()["csrf"];
            if (!sameSecret(token, session->csrf))
                return api ? Response::error(403, "Missing or wrong CSRF token")
                           : html(403, pages::message(frame(*session), "Refused",
                                                      "The form's security token is missing or "
                                                      "out of date. Go back, reload the page "
                                                      "and try again."));
        }
        Actor actor{session->operatorName, api ? "cli" : "web"};
        return api ? apiRoute(r, *session, actor) : pageRoute(r, *session, actor);
    }

    // Checks the form token before the password, so an out-of-date form never reaches
    // sessions_.login. Success sets the session cookie and redirects to the dashboard; failure
    // returns a new form with a new token, as 429 when throttled and 401 otherwise.
    Response formLogin(const Request& r) {
        auto form = r.form();
        auto c = cookies(r);
        auto token = c.find(kLoginCookie);
        if (token == c.end() || !sameSecret(form["csrf"], token->second))
            return loginPage(403, "The login form was out of date; please try again.");
        auto result = sessions_.login(form["name"], form["password"], r.remoteAddress);
        if (!result.session) {
            // The name is whatever was typed and may belong to no operator, so at most 100
            // characters of it enter the audit log. The password is not recorded.
            office_.audit({form["name"].substr(0, 100), "web"},
                          result.throttled ? "login.throttled" : "login.failed", r.remoteAddress,
                          "");
            return loginPage(result.throttled ? 429 : 401, result.error);
        }
        office_.audit({result.session->operatorName, "web"}, "login", r.remoteAddress, "");
        Response out = redirect("/admin");
        out.headers.push_back({"Set-Cookie", cookie(kSessionCookie, result.session->id, "/admin")});
        return out;
    }

    // Needs no CSRF token, because this call is what hands it out: the client keeps the cookie and
    // sends the returned "csrf" value in the x-csrf-token header of later POSTs. A missing name or
    // password reaches sessions_.login as an empty text.
    Response apiLogin(const Request& r) {
        boost::system::error_code ec;
        auto v = json::parse(r.body, ec);
        if (ec || !v.is_object()) return Response::error(400, "Send {\"name\", \"password\"}");
        std::string name = field(v.get_object(), "name");
        auto result = sessions_.login(name, field(v.get_object(), "password"), r.remoteAddress);
        if (!result.session) {
            office_.audit({name.substr(0, 100), "cli"},
                          result.throttled ? "login.throttled" : "login.failed", r.remoteAddress,
                          "");
            return Response::error(result.throttled ? 429 : 401, result.error);
        }
        // A command-line call logs in for each command; only refusals are worth a line.
        Response out =
            Response::json(200, json::object{{"operator", name}, {"csrf", result.session->csrf}});
        out.headers.push_back({"Set-Cookie", cookie(kSessionCookie, result.session->id, "/admin")});
        return out;
    }

    // Shared by the page and the API. The session's waiting message is erased with it, as no later
    // page would collect it. The web logout is audited but the API one isn't, matching apiLogin,
    // which logs no successful login.
    Response logout(const OperatorSession& s, const Actor& actor, bool api) {
        sessions_.logout(s.id);
        {
            std::lock_guard lock(flashMutex_);
            flash_.erase(s.id);
        }
        if (!api) office_.audit(actor, "logout", "", "");
        Response out =
            api ? Response::json(200, json::object{{"ok", true}}) : redirect("/admin/login");
        // The name and path must equal those used at login, or the browser would treat this as
        // another cookie and keep the old one.
        out.headers.push_back({"Set-Cookie", cookie(kSessionCookie, "", "/admin", true)});
        return out;
    }

    // GET paths render a page directly. POST paths perform an action and finish through after, so
    // its result appears on the page the operator is sent back to; an unknown path gives a 404
    // page in either case.
    Response pageRoute(const Request& r, const OperatorSession& s, const Actor& actor) {
        const std::string& p = r.path;
        if (r.method == "GET") {
            if (p == "/admin" || p == "/admin/")
                return html(200, pages::dashboard(frame(s), office_.dashboard()));
            if (p == "/admin/cashouts")
                return html(200, pages::cashouts(frame(s), office_.pendingCashouts(),
                                                 office_.store().settlements()));
            if (p == "/admin/switches")
                return html(200, pages::switches(frame(s), office_.switches()));
            if (p == "/admin/fraud")
                return html(200, pages::fraud(frame(s), office_.fraudIps(), office_.fraudFlags()));
            if (p == "/admin/players") {
                std::string q = r.param("q");
                return html(200, pages::players(frame(s), q, office_.findPlayers(q)));
            }
            if (p == "/admin/players/view") {
                // The player is looked up first, so an unknown id gives a 404 before any activity
                // is read. The day is passed on as given, even when empty.
                auto player = office_.player(r.param("uid"));
                if (!player)
                    return html(404, pages::message(frame(s), "Player", "No player with this id."));
                std::string day = r.param("day");
                return html(200, pages::player(frame(s), *player, day,
                                               office_.activity(r.param("uid"), day)));
            }
            if (p == "/admin/audit")
                return html(200, pages::audit(frame(s), office_.store().recent(500)));
            if (p == "/admin/audit.csv") return auditCsv(actor);
            return html(404, pages::message(frame(s), "Not found", "There is no such page."));
        }
        auto form = r.form();
        if (p == "/admin/logout") return logout(s, actor, false);
        if (p == "/admin/cashouts/settle") {
            // Both words are checked because settleCashout gets only a bool: without this test a
            // missing or misspelt decision would count as a rejection.
            const std::string decision = form["decision"];
            if (decision != "paid" && decision != "rejected")
                return after(s, {400, "Choose paid or rejected"}, "/admin/cashouts");
            return after(s,
                         office_.settleCashout(actor, form["uid"], form["day"], decision == "paid",
                                               form["note"]),
                         "/admin/cashouts");
        }
        if (p == "/admin/switches")
            return after(s, office_.setSwitch(actor, form["key"], form["value"]),
                         "/admin/switches");
        if (p == "/admin/fraud/add")
            return after(s, office_.addFraudIp(actor, form["address"]), "/admin/fraud");
        if (p == "/admin/fraud/remove")
            return after(s, office_.removeFraudIp(actor, form["key"]), "/admin/fraud");
        if (p == "/admin/fraud/renumber")
            return after(s, office_.renumberFraudIps(actor), "/admin/fraud");
        // Only the exact text "true" disables the account. The uid is encoded for the way back, so
        // that one like "a&b" becomes "a%26b" and stays a single query value.
        if (p == "/admin/players/disable") {
            std::string uid = form["uid"];
            return after(s, office_.setDisabled(actor, uid, form["disabled"] == "true"),
                         "/admin/players/view?uid=" + pages::urlEncode(uid));
        }
        return html(404, pages::message(frame(s), "Not found", "There is no such action."));
    }

    // Serves both the page link and the API call. The export is audited before the CSV is read,
    // and the attachment header makes a browser save the reply instead of showing it.
    Response auditCsv(const Actor& actor) {
        office_.audit(actor, "audit.export", "", "");
        Response out = Response::text(200, office_.store().csv(), "text/csv; charset=utf-8");
        out.headers.push_back(
            {"Content-Disposition", "attachment; filename=\"tarvolo-audit.csv\""});
        return out;
    }

    // The JSON twin of pageRoute: it calls the same BackOffice methods but returns their outcome
    // in the response itself, with no redirect or waiting message.
    Response apiRoute(const Request& r, const OperatorSession& s, const Actor& actor) {
        const std::string& p = r.path;
        if (r.method == "GET") {
            if (p == "/admin/api/cashouts") {
                json::array a;
                for (auto& c : office_.pendingCashouts()) a.push_back(toJson(c));
                return Response::json(200, a);
            }
            if (p == "/admin/api/switches") {
                json::array a;
                for (auto& sw : office_.switches())
                    a.push_back(json::object{{"key", sw.key},
                                             {"type", sw.type},
                                             {"value", sw.value},
                                             {"live", sw.live}});
                return Response::json(200, a);
            }
            if (p == "/admin/api/fraud") {
                json::array entries, flags;
                for (auto& e : office_.fraudIps())
                    entries.push_back(
                        json::object{{"key", e.key}, {"value", e.value}, {"read", e.read}});
                for (auto& f : office_.fraudFlags())
                    flags.push_back(
                        json::object{{"uid", f.uid}, {"email", f.email}, {"reason", f.reason}});
                return Response::json(200, json::object{{"entries", entries}, {"flags", flags}});
            }
            if (p == "/admin/api/players") {
                json::array a;
                for (auto& pl : office_.findPlayers(r.param("q")))
                    a.push_back(json::object{{"uid", pl.uid},
                                             {"email", pl.email},
                                             {"username", pl.username},
                                             {"points", pl.points},
                                             {"tokens", pl.tokens}});
                return Response::json(200, a);
            }
            if (p == "/admin/api/player") {
                auto pl = office_.player(r.param("uid"));
                if (!pl) return Response::error(404, "No player with this id");
                // Activity is read only when a day is asked for. It is added to the player object
                // as two-element arrays, which keep the order of the entries and allow the same
                // first element twice.
                if (!r.param("day").empty()) {
                    json::array lines;
                    for (auto& [t, line] : office_.activity(r.param("uid"), r.param("day")))
                        lines.push_back(json::array{json::string(t), json::string(line)});
                    (*pl)["activity"] = lines;
                }
                return Response::json(200, *pl);
            }
            if (p == "/admin/api/audit") {
                json::array a;
                // Returns up to 10000 entries where the page asks for 500.
                for (auto& e : office_.store().recent(10000)) a.push_back(toJson(e));
                return Response::json(200, a);
            }
            if (p == "/admin/api/audit.csv") return auditCsv(actor);
            if (p == "/admin/api/dashboard") {
                auto d = office_.dashboard();
                json::array days;
                for (auto& f : d.days)
                    days.push_back(json::object{{"day", f.day},
                                                {"activePlayers", f.activePlayers},
                                                {"videos", f.videos},
                                                {"surveys", f.surveys},
                                                {"revenue", f.revenue}});
                return Response::json(200, json::object{{"players", d.players},
                                                        {"totalRevenue", d.totalRevenue},
                                                        {"pendingCashouts", d.pendingCashouts},
                                                        {"pendingDollars", d.pendingDollars},
                                                        {"days", days}});
            }
            return Response::error(404, "No such call");
        }
        boost::system::error_code ec;
        // An empty body counts as {}, so calls without arguments, such as logout and renumber, can
        // be sent bare. Parsing with an error code turns malformed JSON into a 400 instead of an
        // exception, which handle would report as a 500.
        json::value body = r.body.empty() ? json::value(json::object()) : json::parse(r.body, ec);
        if (ec || !body.is_object()) return Response::error(400, "The body must be a JSON object");
        auto& b = body.get_object();
        if (p == "/admin/api/logout") return logout(s, actor, true);
        if (p == "/admin/api/cashouts/settle") {
            std::string decision = field(b, "decision");
            // As on the page, anything but the two words is refused here, before it is reduced to
            // the bool that settleCashout takes.
            if (decision != "paid" && decision != "rejected")
                return Response::error(400, "decision must be \"paid\" or \"rejected\"");
            return outcomeJson(office_.settleCashout(actor, field(b, "uid"), field(b, "day"),
                                                     decision == "paid", field(b, "note")));
        }
        if (p == "/admin/api/switches")
            return outcomeJson(office_.setSwitch(actor, field(b, "key"), field(b, "value")));
        if (p == "/admin/api/fraud/add")
            return outcomeJson(office_.addFraudIp(actor, field(b, "address")));
        if (p == "/admin/api/fraud/remove")
            return outcomeJson(office_.removeFraudIp(actor, field(b, "key")));
        if (p == "/admin/api/fraud/renumber") return outcomeJson(office_.renumberFraudIps(actor));
        // field turns a JSON true or false into text, so false and "false" both enable the
        // account. Any other value disables it, and so does leaving the key out.
        if (p == "/admin/api/players/disable")
            return outcomeJson(
                office_.setDisabled(actor, field(b, "uid"), field(b, "disabled") != "false"));
        return Response::error(404, "No such call");
    }

    // Declared before office_, which is built from *store_, and therefore destroyed after it.
    std::unique_ptr<AdminStore> store_;
    BackOffice office_;
    OperatorSessions sessions_;
    BackOfficeConfig config_;
    // Guards flash_ alone, apart from the queue's mutex_, so handling a message never holds up
    // post.
    std::mutex flashMutex_;
    // Holds at most one message per session; a second post before the next page replaces the
    // first. An entry leaves when frame shows it or at logout.
    std::map<std::string, std::pair<bool, std::string>> flash_;  // session -> (ok, text)

    // Guards jobs_ and stopping_, the two values the worker's wait condition reads.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;  // last: starts once everything above is ready
};

// Opens the store, builds the service and registers its routes. If the store can't be opened it
// returns null and adds no routes. The clock may be empty, in which case the system time in whole
// seconds is used.
std::shared_ptr<BackOfficeService> installBackOffice(httpsrv::Router& router, treedb::TreeDb& db,
                                                     authsvc::AuthService& auth,
                                                     const std::string& dataDir,
                                                     const BackOfficeConfig& config,
                                                     std::function<int64_t()> clock,
                                                     std::string* error) {
    // The test keeps an empty dataDir from turning into "/admin.sqlite" in the root directory; the
    // store then gets an empty path.
    auto store = AdminStore::open(dataDir.empty() ? "" : dataDir + "/admin.sqlite", error);
    if (!store) return nullptr;
    if (!clock) clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
    auto service = std::make_shared<BackOfficeService>(db, auth, std::move(store), config, clock);
    // The jobs hold a plain pointer: the routes own the service, and its destructor finishes
    // the queued jobs before it returns, so no job ever ends the service on its own thread.
    auto handler = [service](const Request& r, std::shared_ptr<httpsrv::Exchange> x) {
        auto* svc = service.get();
        // The request is copied and the exchange shared, because the job runs after this handler
        // has returned. The reply is sent from the worker thread.
        svc->post([svc, r, x] { x->reply(svc->handle(r)); });
    };
    // Both patterns accept any method, since route does its own method checks and answers 405
    // where needed.
    router.add("*", "/admin", handler);
    router.add("*", "/admin/*", handler);
    if (config.operators.empty())
        spdlog::info("back office: no operator accounts in the config; /admin refuses every login");
    return service;
}

}  // namespace admin
