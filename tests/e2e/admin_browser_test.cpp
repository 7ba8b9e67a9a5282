// The back office in a real headless Chromium against `tarvolo serve` on loopback: an
// operator logs in, pays a player's cash-out and the player's listener sees it; a wrong
// password, a form without its CSRF token, a session cookie after logout and every page
// without a session are refused.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>

#include "chromium.h"
#include "server_process.h"

namespace {
using e2e::Chromium;
using e2e::Process;
using e2e::run;
namespace json = boost::json;

// Runs one long scenario against a live server process, with command-line runs acting as the
// player and Chromium as the operator. The steps build on each other: the password hash goes into
// the config before the server starts, the player's request exists before the listener attaches,
// and the listener has read the pending status before the operator pays. Results are then read
// back by other routes than the browser: the listener, the stored record, the switch list and the
// audit log. The session captured at login is used again after logout to test refusal.
bool chromiumMissing() {
    if (std::filesystem::exists(e2e::kChromium)) return false;
    const char* ci = std::getenv("CI");
    // The failure is recorded and the function still returns true, so the caller skips the
    // scenario but the test counts as failed. Elsewhere a missing browser is only a skip.
    if (ci && std::string(ci) == "true")
        ADD_FAILURE() << "chromium is missing; CI must install it (scripts/packages.txt)";
    return true;
}

// rfind with position 0 can match only at the start of the line, which makes it a prefix test.
// Without a match the result is empty, so a comparison with the expected line fails and shows it.
std::string lineStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    for (auto& l : lines)
        if (l.rfind(prefix, 0) == 0) return l;
    return "";
}

TEST(AdminBrowser, AnOperatorPaysACashOutAndEverythingWithoutAValidSessionIsRefused) {
    if (chromiumMissing()) GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
    e2e::TempDir dir;
    // The admin commands here get no password argument, so it is put in the environment before the
    // first of them runs.
    setenv("TARVOLO_ADMIN_PASSWORD", "operator-password-1", 1);
    // PBKDF2's cost grows with the iteration count, so a low one keeps each login check quick.
    auto hash = run({"admin", "hash-password", "--iterations", "1000"});
    ASSERT_EQ(hash.size(), 1u);
    ASSERT_EQ(hash[0].rfind("pbkdf2-sha256$", 0), 0u) << hash[0];
    {
        // The inner block closes the stream, so the config is fully written before the server
        // process reads it.
        std::ofstream config(dir / "config.json");
        config << R"({"admin": {"operators": [{"name": "ana", "passwordHash": ")" << hash[0]
               << R"("}]}})";
    }
    // Port 0 lets the system pick a free port, so the real one has to be taken from the line the
    // server prints.
    Process serve({"serve", "--data", dir / "data", "--port", "0", "--config", dir / "config.json",
                   "--log-level", "warn"});
    auto listening = serve.readUntil("listening on 127.0.0.1:");
    ASSERT_TRUE(listening);
    const std::string url =
        "http://127.0.0.1:" + listening->substr(std::string("listening on 127.0.0.1:").size());

    // A player signs up and asks for $20, written as the game writes it.
    auto signup = run({"admin", "signup", "--server", url, "--device", dir / "device", "--email",
                       "pia@example.com"});
    ASSERT_EQ(signup.size(), 1u);
    ASSERT_EQ(signup[0].rfind("uid ", 0), 0u) << signup[0];
    // Drops the four characters of "uid " and keeps the bare id, which the paths, the queue card
    // and the audit line are built from.
    const std::string uid = signup[0].substr(4);
    // Uses the same device directory as the signup, so the writes are made as that player. Each
    // must print exactly one line, "ok".
    auto asPlayer = [&](const char* op, const std::string& path, const std::string& value) {
        auto out = run({"admin", op, "--server", url, "--device", dir / "device", "--path", path,
                        "--json", value});
        ASSERT_EQ(out, std::vector<std::string>{"ok"}) << path;
    };
    asPlayer("update", "Users/" + uid,
             R"({"email":"pia@example.com","videoWatchedCount":12,"points":0})");
    asPlayer("set", "Settings/" + uid, R"({"paypalEmail":"pia.paypal@example.com"})");
    // This is the record's key under the player's history, so the same text must reappear in the
    // listener's path, the card and the audit line.
    const std::string day = "05 Jan 2024";
    asPlayer("set", "History/" + uid + "/" + day,
             R"({"paymentAmount":"$20","status":"Pending","totalImpr":9,"totalSurvey":2,)"
             R"("surveyPointsEarned":40,"screenoutCount":0})");
    // The player's history listener, as the game's panel would hold it.
    Process listener({"admin", "listen", "--server", url, "--device", dir / "device", "--path",
                      "History/" + uid + "/" + day + "/status", "--count", "2"});
    EXPECT_EQ(listener.readUntil("value "), "value \"Pending\"");

    Chromium browser(dir / "profile");
    browser.navigate(url + "/admin/cashouts");
    EXPECT_EQ(browser.text("location.pathname"), "/admin/login");

    // A wrong password is refused and leaves no session.
    browser.fill("input[name=name]", "ana");
    browser.fill("input[name=password]", "operator-password-2");
    // The click loads a new page, and the wait keeps the checks below from reading the old one.
    browser.andWaitForPage("document.querySelector('#login button').click()");
    EXPECT_EQ(browser.text("document.querySelector('.error').textContent"),
              "Wrong operator name or password");
    EXPECT_FALSE(browser.cookies().contains("tarvolo_admin"));

    browser.fill("input[name=name]", "ana");
    browser.fill("input[name=password]", "operator-password-1");
    browser.andWaitForPage("document.querySelector('#login button').click()");
    EXPECT_EQ(browser.text("location.pathname"), "/admin");
    auto cookies = browser.cookies();
    // Stops here if the cookie is missing, because the lookup below would throw. The session
    // reference points into this snapshot, so its value stays readable after logout removes the
    // cookie from the browser.
    ASSERT_TRUE(cookies.contains("tarvolo_admin"));
    auto& session = cookies.at("tarvolo_admin").as_object();
    EXPECT_TRUE(session.at("httpOnly").as_bool());
    EXPECT_EQ(session.at("sameSite"), "Strict");
    EXPECT_EQ(browser.text("document.cookie"), "");  // not readable by scripts
    EXPECT_EQ(browser.text("document.querySelector('#pending-count').textContent"), "1");
    EXPECT_EQ(browser.text("document.querySelector('#pending-total').textContent"), "$20");
    EXPECT_EQ(browser.eval("document.querySelectorAll('.chart svg rect').length").to_number<int>(),
              4 * 14);

    // The queue shows the request with the player's e-mail, PayPal address and counters.
    browser.navigate(url + "/admin/cashouts");
    // The id is quoted once as a CSS attribute value. The whole selector is quoted again wherever
    // it is placed in a script, which escapes the inner quotes.
    const std::string card = "article[data-uid=" + Chromium::quote(uid) + "]";
    ASSERT_EQ(browser.eval("document.querySelectorAll('article.request').length").to_number<int>(),
              1);
    // innerText follows the rendered layout, so a label and its number on separate lines are
    // matched as "Videos\n12".
    std::string shown =
        browser.text("document.querySelector(" + Chromium::quote(card) + ").innerText");
    for (const char* expected : {"$20", "05 Jan 2024", "pia@example.com", "pia.paypal@example.com",
                                 "Videos\n12", "impressions 9"})
        EXPECT_NE(shown.find(expected), std::string::npos) << expected << " in " << shown;
    // The note has to turn up again in the audit line checked at the end.
    browser.fill(card + " form.paid input[name=note]", "PayPal 4TX91");
    browser.andWaitForPage("document.querySelector(" + Chromium::quote(card + " form.paid button") +
                           ").click()");
    EXPECT_EQ(browser.text("document.querySelector('.notice').textContent"),
              "Marked Paid: $20 for pia@example.com");
    EXPECT_EQ(browser.eval("document.querySelectorAll('article.request').length").to_number<int>(),
              0);
    // The player's listener hears it, and the record says so.
    EXPECT_EQ(listener.readUntil("value "), "value \"Paid\"");
    // The listener was told to stop after two values, Pending and Paid, so it ends by itself with
    // code 0.
    EXPECT_EQ(listener.wait(), 0);
    auto record = run({"admin", "get", "--server", url, "--device", dir / "device", "--path",
                       "History/" + uid + "/" + day});
    ASSERT_EQ(record.size(), 1u);
    EXPECT_NE(record[0].find(R"("status":"Paid")"), std::string::npos) << record[0];
    EXPECT_NE(record[0].find(R"("paymentAmount":"$20")"), std::string::npos) << record[0];

    // A form posted without its CSRF token changes nothing.
    browser.navigate(url + "/admin/switches");
    // Picks the form by the switch key it carries, so other forms on the page are not touched.
    const std::string form = "form:has(input[name=key][value=VideoOrReward])";
    // Only the token is taken out; the session is still valid, so the refusal can come only from
    // the missing token.
    browser.eval("document.querySelector(" + Chromium::quote(form + " input[name=csrf]") +
                 ").remove()");
    browser.fill(form + " input[name=value]", "1");
    browser.andWaitForPage("document.querySelector(" + Chromium::quote(form + " button") +
                           ").click()");
    EXPECT_NE(browser.text("document.body.innerText").find("security token"), std::string::npos);
    // The value posted was 1, so a stored 0 shows that the refused form wrote nothing.
    auto switches = run({"admin", "switches", "--server", url, "--operator", "ana"});
    EXPECT_EQ(lineStartingWith(switches, "switch VideoOrReward"), "switch VideoOrReward integer 0");

    // After logout the old session cookie is refused.
    const std::string oldSession(session.at("value").as_string());
    browser.navigate(url + "/admin");
    browser.andWaitForPage("document.querySelector('form.logout button').click()");
    EXPECT_EQ(browser.text("location.pathname"), "/admin/login");
    EXPECT_FALSE(browser.cookies().contains("tarvolo_admin"));
    // Put the old cookie back, as someone holding a copy of it would.
    browser.setCookie("tarvolo_admin", oldSession, url + "/admin");
    // Makes sure the cookie is really back; otherwise the refusals below would only show that a
    // browser without one is turned away.
    EXPECT_TRUE(browser.cookies().contains("tarvolo_admin"));
    for (const char* page :
         {"/admin", "/admin/cashouts", "/admin/switches", "/admin/fraud", "/admin/players",
          "/admin/players/view?uid=x", "/admin/audit", "/admin/audit.csv"}) {
        browser.navigate(url + page);
        EXPECT_EQ(browser.text("location.pathname"), "/admin/login") << page;
    }
    // Forms posted with the stale cookie are refused as well (the pages allow no script
    // requests, so a form it is).
    for (const char* post : {"/admin/cashouts/settle", "/admin/switches", "/admin/fraud/add",
                             "/admin/fraud/remove", "/admin/players/disable", "/admin/logout",
                             "/admin/api/cashouts/settle", "/admin/api/switches"}) {
        // The function wrapper keeps f and i local to each script. The form has no CSRF token
        // either, yet the reply must speak of the session, so the session has to be checked first.
        browser.andWaitForPage(std::string("(() => { const f = document.createElement('form');"
                                           " f.method = 'post'; f.action = '") +
                               post +
                               "'; const i = document.createElement('input'); i.name = 'key';"
                               " i.value = 'VideoOrReward'; f.appendChild(i);"
                               " document.body.appendChild(f); f.submit(); })()");
        std::string body = browser.text("document.body.innerText");
        // Either wording counts as a refusal.
        EXPECT_TRUE(body.find("Your session has ended") != std::string::npos ||
                    body.find("Log in first") != std::string::npos)
            << post << ": " << body;
        // Starts the next round from a fresh page of the site instead of the refusal page.
        browser.navigate(url + "/admin/login");
    }
    // The audit log holds the payment, with who, how and the note.
    auto csv = run({"admin", "audit", "--server", url, "--operator", "ana", "--csv"});
    // The searched text begins with a comma, so whatever columns come before the operator are left
    // open, while operator, channel, action, record and note must match together.
    bool found = false;
    for (auto& l : csv)
        if (l.find(",ana,web,cashout.paid," + uid + "/" + day +
                   ",$20 to pia.paypal@example.com; note: PayPal 4TX91") != std::string::npos)
            found = true;
    // The message is built only when the check fails, and then prints the whole log.
    EXPECT_TRUE(found) << "audit log:\n"
                       << [&] {
                              std::string all;
                              for (auto& l : csv) all += l + "\n";
                              return all;
                          }();
    // Exit code 0 means the server handled the signal and shut down by itself; a process killed by
    // the signal would not report a normal exit.
    serve.signal(SIGTERM);
    EXPECT_EQ(serve.wait(), 0);
}

}  // namespace
