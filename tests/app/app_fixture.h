// The reward game on the fixed clock: a fresh engine with the sign-in and
// main scenes, an in-process database and sign-in service, a clean shared
// state and device, and helpers to tap, wait and read the database.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <filesystem>
#include <set>
#include <string>

#include "account/sign_in_screen.h"
#include "app/main_screen.h"
#include "backend/app_settings.h"
#include "backend/platform.h"
#include "backend/utils.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/date_time.h"
#include "engine/device/device_profile.h"
#include "engine/device/random.h"
#include "engine/net/picture_codec.h"
#include "engine/net/web_request.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"
#include "sdk/auth/auth.h"
#include "sdk/auth/google_sign_in.h"
#include "sdk/db/database.h"
#include "server/geoip/geoip_service.h"
#include "server/http/http_server.h"
#include "server/version/version_file.h"

namespace tarvolo::testing {

// The password of every account the tests create through the chooser.
inline constexpr const char* kTestPassword = "correct horse";

// A profile folder of its own for each test, removed after the engine (which saves into it) is
// gone.
struct TempProfile {
    std::filesystem::path folder;
    TempProfile() {
        static int count = 0;
        folder = std::filesystem::temp_directory_path() /
                 ("tarvolo-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
        std::filesystem::remove_all(folder);
    }
    ~TempProfile() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// The game's small HTTP services on a loopback port: the geo-IP lookup, answering from a
// table the test can change, and the shipped version file.
struct GeoIpServer {
    std::shared_ptr<geoip::GeoIpService> service;
    std::unique_ptr<httpsrv::HttpServer> http;
    std::string url;
    GeoIpServer() {
        std::string error;
        auto table = geoip::GeoIpTable::load(geoip::defaultTableFile(), &error);
        if (!table) throw std::runtime_error(error);
        service = geoip::GeoIpService::fromTable(std::move(*table));
        auto router = std::make_shared<httpsrv::Router>();
        geoip::GeoIpService::install(service, *router);
        server::installVersionFile(*router, server::defaultVersionFile());
        // An account picture: 2 x 1 pixels, red then blue.
        router->addSync("GET", "/pictures/photo.png", [](const httpsrv::Request&) {
            engine::net::Picture picture{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
            auto png = engine::net::encodePng(picture);
            return httpsrv::Response::text(200, std::string(png.begin(), png.end()), "image/png");
        });
        httpsrv::ServerOptions options;
        options.threads = 1;
        http = std::make_unique<httpsrv::HttpServer>(router, options);
        if (!http->start(&error)) throw std::runtime_error(error);
        url = "http://127.0.0.1:" + std::to_string(http->port());
    }
    ~GeoIpServer() { http->stop(1); }
    // Every address answers as this place.
    void answerAs(const std::string& country, const std::string& code) {
        std::string error;
        auto table = geoip::GeoIpTable::parse(
            R"({"default": {"country": ")" + country + R"(", "countryCode": ")" + code +
                R"(", "city": "Test City", "organization": "Test Net"}})",
            &error);
        service->setTable(std::move(*table));
    }
};

class AppTest : public ::testing::Test {
  protected:
    TempProfile profile_;
    GeoIpServer geo_;
    engine::Engine eng;
    engine::LogCapture logs;

    AppTest() {
        eng.service<engine::RandomStreams>().setMasterSeed(42);
        eng.service<engine::ProfileService>().use(engine::DeviceProfile::inFolder(profile_.folder));
        // The device clock follows the engine's fixed clock from 10:00:00, so lines logged in the
        // same frame (or second) share a second, as they do on a phone.
        engine::DateTime::setNowSource([this] {
            const auto ms = static_cast<long long>(eng.time().unscaledTime * 1000.0);
            return engine::DateTime{2026, 12, 22, 10, 0, 0}.plusMilliseconds(ms);
        });
        // The geo-IP replies keep pace with the fixed clock.
        engine::net::WebClient::get().setFrameWait(0.02);
        AppSettings::setServicesBase(geo_.url);
        Utils_::resetForTests();
        platform::clearPrefs();
        platform::setInternetReachable(true);
        sdk::db::Database::configureDefault({});
        sdk::auth::Auth::configureDefault({});
        sdk::auth::GoogleSignIn::configureDefault({});
        eng.scenes().registerScene(0, "SignIn", [](engine::Scene& s) { buildSignInScreen(s); });
        eng.scenes().registerScene(1, "Main", [](engine::Scene& s) { buildMainScreen(s); });
    }
    ~AppTest() override {
        AppSettings::setServicesBase("http://127.0.0.1");
        Utils_::resetForTests();
        engine::DateTime::setNowSource({});
    }

    engine::UiInput& input() { return eng.service<engine::UiInput>(); }

    // The object at a path from a scene root, inactive ones included.
    static engine::GameObject* lookUp(std::string_view path) {
        if (auto* g = engine::findObject(path)) return g;
        const auto slash = path.find('/');
        const std::string_view first = path.substr(0, slash);
        for (auto* root : engine::rootObjects()) {
            if (root->name() != first) continue;
            if (slash == std::string_view::npos) return root;
            if (auto* g = root->find(path.substr(slash + 1))) return g;
        }
        return nullptr;
    }
    engine::GameObject& object(std::string_view path) {
        auto* g = lookUp(path);
        if (!g) {
            ADD_FAILURE() << "no object " << path;
            throw std::runtime_error("missing object");
        }
        return *g;
    }
    bool active(std::string_view path) {
        auto* g = lookUp(path);
        return g && g->activeInHierarchy();
    }
    std::string text(std::string_view path) {
        auto* t = object(path).getComponent<engine::Text>();
        return t ? t->plainText() : std::string("<no text>");
    }
    // Taps an element as a finger would; fails the test when it cannot be tapped.
    void tap(std::string_view path) {
        ASSERT_TRUE(input().tap(object(path))) << "cannot tap " << path;
        eng.step();
    }
    bool waitFor(const std::function<bool()>& condition, double seconds = 10) {
        return eng.advanceUntil(condition, seconds);
    }
    bool inScene(int index) {
        auto* s = eng.scenes().activeScene();
        return s && s->index() == index && !eng.scenes().isLoadPending();
    }

    // Signs in through the Google button, creating the account in the chooser.
    // The in-process sign-in service lives for the whole test program, so every account is new.
    static std::string freshEmail() {
        static int n = 0;
        return "player" + std::to_string(++n) + "@example.com";
    }
    void signInNewAccount(const std::string& email = freshEmail(),
                          const std::string& name = "Pat Player") {
        eng.scenes().loadScene(0);
        eng.step();
        ASSERT_TRUE(waitFor([&] {
            return object(signinpaths::googleButton).getComponent<engine::Button>()->interactable();
        }));
        tap(signinpaths::googleButton);
        ASSERT_TRUE(waitFor([&] { return active(signinpaths::chooser); }));
        ASSERT_TRUE(active(signinpaths::emailField))
            << "a device without accounts opens the new-account form";
        object(signinpaths::emailField).getComponent<engine::InputField>()->setText(email);
        object(signinpaths::nameField).getComponent<engine::InputField>()->setText(name);
        object(signinpaths::passwordField)
            .getComponent<engine::InputField>()
            ->setText(kTestPassword);
        tap(signinpaths::createButton);
        ASSERT_TRUE(waitFor([&] { return inScene(1); }));
    }
    // Signs in and waits until the main screen's start-up load took the wait panel down.
    void enterMainScreen() {
        signInNewAccount();
        ASSERT_TRUE(waitFor([&] { return !active(mainpaths::waitPanel); })) << lastLines();
    }

    sdk::db::DatabaseReference root() {
        return sdk::db::Database::defaultInstance().rootReference();
    }
    boost::json::value read(const std::string& path) {
        auto t = root().child(path).getValueAsync();
        eng.advanceUntil([&] { return t.isDone(); }, 5);
        return t.isCompleted() ? t.result().value() : boost::json::value();
    }
    void write(const std::string& path, boost::json::value v) {
        auto t = root().child(path).setValueAsync(std::move(v));
        eng.advanceUntil([&] { return t.isDone(); }, 5);
        ASSERT_TRUE(t.isCompleted()) << t.error();
    }
    std::string uid() { return Utils_::currentUid(); }
    std::set<std::string> keysOf(const boost::json::value& v) {
        std::set<std::string> out;
        if (v.is_object())
            for (auto& kv : v.as_object()) out.insert(std::string(kv.key()));
        return out;
    }
    // Every activity-log text of the signed-in player today.
    std::vector<std::string> activityTexts() {
        std::vector<std::string> out;
        auto day = read("ActivityLog/" + uid() + "/" + Utils_::today);
        if (day.is_object())
            for (auto& kv : day.as_object())
                if (kv.value().is_string()) out.emplace_back(kv.value().as_string());
        return out;
    }
    bool logged(std::string_view fragment) { return logs.contains(fragment); }
    std::string lastLines() {
        std::string s;
        for (auto& l : logs.lines()) s += l.text + "\n";
        return s;
    }

    // The server switches a new player's start-up load needs.
    void seedController() {
        write("Controller",
              boost::json::parse(R"({"avgCpm":2.5,"VideoOrReward":0,"surveyScreenoutPayout":5,
            "enableNetworkErrorDialog":true,"reloadSurveyWithSpin":true,"UnsupportedCountriesEnabled":true,
            "isFraudIpCheckEnable":false,"isPangleBannerEnabled":false})"));
    }
};

}  // namespace tarvolo::testing
