#pragma once
// A headless Chromium for the browser tests, driven over the DevTools protocol on a
// loopback WebSocket: one page, navigation, script evaluation, clicks that wait for
// the next page, and the page's cookies. Every wait has a deadline.
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "child_process.h"

namespace e2e {

inline const char* kChromium = "/usr/bin/chromium";

class Chromium {
  public:
    // Starts the browser with an empty profile in `profileDir`; throws when it cannot.
    explicit Chromium(const std::string& profileDir) {
        std::vector<std::string> args = {kChromium,
                                         "--headless",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--disable-crash-reporter",
                                         "--disable-dev-shm-usage",
                                         "--log-level=3",
                                         "--user-data-dir=" + profileDir,
                                         "--remote-debugging-address=127.0.0.1",
                                         "--remote-debugging-port=0"};
        if (::geteuid() == 0) args.push_back("--no-sandbox");  // the sandbox refuses root
        args.push_back("about:blank");
        std::filesystem::create_directories(profileDir);
        ChildOptions o;
        o.out = Sink::file(profileDir + ".out");
        // Everything the browser keeps stays in the test's folder.
        o.env["HOME"] = profileDir;
        o.env["XDG_CONFIG_HOME"] = profileDir;
        o.env["XDG_CACHE_HOME"] = profileDir;
        o.lineTimeoutSeconds = 60;
        process_ = std::make_unique<ChildProcess>(args, o);
        auto line = process_->readUntilPrefix("DevTools listening on ws://");
        if (!line) throw std::runtime_error("chromium did not start: " + process_->output());
        // ws://127.0.0.1:PORT/devtools/browser/ID
        std::string url = line->substr(std::string("DevTools listening on ws://").size());
        auto colon = url.find(':'), slash = url.find('/');
        std::string host = url.substr(0, colon), port = url.substr(colon + 1, slash - colon - 1);
        boost::asio::ip::tcp::resolver resolver(io_);
        boost::asio::connect(ws_.next_layer(), resolver.resolve(host, port));
        ws_.handshake(host + ":" + port, url.substr(slash));
        ws_.read_message_max(64u << 20);

        auto target = command("Target.createTarget", {{"url", "about:blank"}}, false);
        auto attached = command("Target.attachToTarget",
                                {{"targetId", target.at("targetId")}, {"flatten", true}}, false);
        session_ = std::string(attached.at("sessionId").as_string());
        command("Page.enable");
        command("Network.enable");
    }
    ~Chromium() {
        if (!broken_) {
            try {
                command("Browser.close", {}, false);
            } catch (const std::exception&) {
                broken_ = true;
            }
        }
        if (broken_) process_->signal(SIGKILL);
        process_->wait();
    }

    // Opens the URL and waits until the page has loaded.
    void navigate(const std::string& url) {
        events_.clear();
        command("Page.navigate", {{"url", url}});
        waitForLoad();
    }
    // The value of a script expression (returned by value; promises awaited).
    boost::json::value eval(const std::string& expression) {
        auto r =
            command("Runtime.evaluate",
                    {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
        if (auto* ex = r.if_contains("exceptionDetails"))
            throw std::runtime_error("script failed: " + boost::json::serialize(*ex));
        auto& result = r.at("result").as_object();
        auto* v = result.if_contains("value");
        return v ? *v : boost::json::value();
    }
    std::string text(const std::string& expression) {
        auto v = eval(expression);
        return v.is_string() ? std::string(v.as_string()) : boost::json::serialize(v);
    }
    // Runs a script that leads to another page (a click, a form submit) and waits for it.
    void andWaitForPage(const std::string& expression) {
        events_.clear();
        eval(expression);
        waitForLoad();
    }
    // Sets a form field's value as typing would.
    void fill(const std::string& selector, const std::string& value) {
        eval("(() => { const e = document.querySelector(" + quote(selector) + "); e.value = " +
             quote(value) + "; e.dispatchEvent(new Event('input', {bubbles: true})); })()");
    }
    // The page's cookies as {name: {value, httpOnly, sameSite, secure}}.
    boost::json::object cookies() {
        boost::json::object out;
        auto reply = command("Network.getCookies");
        for (auto& c : reply.at("cookies").as_array()) out[c.at("name").as_string()] = c;
        return out;
    }
    // Stores a cookie for the URL, as a response would have set it.
    void setCookie(const std::string& name, const std::string& value, const std::string& url) {
        command("Network.setCookie", {{"name", name},
                                      {"value", value},
                                      {"url", url},
                                      {"httpOnly", true},
                                      {"sameSite", "Strict"}});
    }
    // The page as a PNG at the given viewport width (a phone is about 390).
    std::string screenshotPng(int width, int height) {
        command("Emulation.setDeviceMetricsOverride", {{"width", width},
                                                       {"height", height},
                                                       {"deviceScaleFactor", 1},
                                                       {"mobile", width < 600}});
        auto shot =
            command("Page.captureScreenshot", {{"format", "png"}, {"captureBeyondViewport", true}});
        command("Emulation.clearDeviceMetricsOverride");
        return std::string(shot.at("data").as_string());  // base64
    }
    static std::string quote(const std::string& s) {
        return boost::json::serialize(boost::json::value(s));
    }

  private:
    boost::json::object command(const std::string& method, boost::json::object params = {},
                                bool inPage = true) {
        int64_t id = ++lastId_;
        boost::json::object msg{{"id", id}, {"method", method}, {"params", std::move(params)}};
        if (inPage) msg["sessionId"] = session_;
        ws_.write(boost::asio::buffer(boost::json::serialize(msg)));
        for (;;) {
            auto m = next();
            if (auto* mid = m.if_contains("id"); mid && mid->to_number<int64_t>() == id) {
                if (auto* err = m.if_contains("error"))
                    throw std::runtime_error(method + " failed: " + boost::json::serialize(*err));
                auto* result = m.if_contains("result");
                return result && result->is_object() ? result->as_object() : boost::json::object{};
            }
            if (m.contains("method")) events_.push_back(std::move(m));
        }
    }
    void waitForLoad() {
        for (;;) {
            while (!events_.empty()) {
                auto e = std::move(events_.front());
                events_.pop_front();
                if (e.at("method") == "Page.loadEventFired") return;
            }
            auto m = next();
            if (m.contains("method")) events_.push_back(std::move(m));
        }
    }
    // The next message, or an exception after 30 seconds without one.
    boost::json::object next() {
        boost::beast::flat_buffer buffer;
        bool done = false;
        boost::beast::error_code ec;
        ws_.async_read(buffer, [&](boost::beast::error_code e, size_t) {
            ec = e;
            done = true;
        });
        io_.restart();
        io_.run_for(std::chrono::seconds(30));
        if (!done || ec) {
            // The read may still be pending: nothing may run on this connection again.
            broken_ = true;
            boost::beast::error_code ignored;
            ws_.next_layer().close(ignored);
            throw std::runtime_error(done ? "chromium connection: " + ec.message()
                                          : "no message from chromium within 30 seconds");
        }
        return boost::json::parse(boost::beast::buffers_to_string(buffer.data())).as_object();
    }

    std::unique_ptr<ChildProcess> process_;
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{io_};
    std::string session_;
    int64_t lastId_ = 0;
    bool broken_ = false;
    std::deque<boost::json::object> events_;
};

}  // namespace e2e
