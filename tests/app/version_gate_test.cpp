// The version gate: the version table on the file's two members, a reply that
// is not JSON, and the file served by a real `tarvolo serve` (edited while it
// runs, or unreachable).
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "account/version_controller.h"
#include "app_fixture.h"
#include "backend/app_settings.h"
#include "backend/platform.h"
#include "build_paths.h"
#include "e2e/app_process.h"
#include "engine/device/application.h"
#include "wallet/alert_dialog.h"
#include "wallet/wallet_screens.h"

namespace tarvolo {
namespace {

// Feeds the update check with prepared replies and with a file fetched over HTTP, then looks at
// whether the update alert is up. The fixture registers a scene that holds just the gate; open
// loads it and starts a check of the given address, and pump runs frames until a condition holds.
// A reply that names the installed version passes, and so does one that cannot be fetched or is
// not a JSON object, which is logged. The alert stays active between checks, so tests hide it
// before expecting a pass.
class VersionGate : public testing::AppTest {
  protected:
    VersionGate() {
        eng.scenes().registerScene(7, "Gate", [](engine::Scene&) {
            auto& canvas = engine::GameObject::createUI("Canvas");
            canvas.addComponent<engine::Canvas>();
            buildVersionGate(canvas);
        });
    }
    // Builds the gate checking `url` (the check starts when the scene starts).
    void open(const std::string& url) {
        AppSettings::current();  // settings loaded before the controller reads them
        eng.scenes().loadScene(7);
        eng.step();
        gate().setAddress(url);
        // The scene's start has already begun a check of the earlier address. It is stopped before
        // the restart so that its late reply cannot raise the alert or write a log line for the
        // wrong address.
        gate().stopAllRoutines();
        gate().gameObject().setActive(false);
        gate().gameObject().setActive(true);  // enabled again: a fresh check of `url`
    }
    VersionController& gate() {
        return *object("VersionController").getComponent<VersionController>();
    }
    bool alerted() { return active(walletpaths::updateAlert); }
    // The server is a separate process that answers in real time, so the limit is 30 real seconds
    // and not engine time. The condition is tested before each frame, so one that already holds
    // runs no frame, and a timeout returns false.
    bool pump(const std::function<bool()>& condition) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            eng.step();
            std::this_thread::yield();
        }
        return true;
    }
};

TEST_F(VersionGate, OnlyTheTwoNamedVersionsPassByExactText) {
    struct Case {
        const char* file;
        const char* app;
        bool alert;
    };
    // Versions are compared as text, not by order: 1.6 alerts although it is newer than both
    // names, and 1.5.0 alerts although it equals 1.5 as a number. Without old_version a single
    // version passes.
    const Case cases[] = {
        {R"({"new_version":"1.5","old_version":"1.4"})", "1.5", false},
        {R"({"new_version":"1.5","old_version":"1.4"})", "1.4", false},
        {R"({"new_version":"1.5","old_version":"1.4"})", "1.3", true},
        {R"({"new_version":"1.5","old_version":"1.4"})", "1.6", true},
        {R"({"new_version":"1.5","old_version":"1.4"})", "1.5.0", true},
        {R"({"new_version":"1.5"})", "1.5", false},
        {R"({"new_version":"1.5"})", "1.4", true},
        {R"({"error":"No version file"})", "1.5", true},     // the body of an HTTP error
        {"<html>Service unavailable</html>", "1.5", false},  // not JSON: fails open
        {R"(["1.5"])", "1.5", false},
    };
    open("http://127.0.0.1:9/tarvolo/version.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.app);
        // Clears the alert of the case before, which would otherwise make a passing case look
        // refused.
        object(walletpaths::updateAlert).setActive(false);
        engine::Application::get().setVersion(c.app);
        // Hands the reply over directly and runs no frames, so the result depends on this text
        // alone.
        gate().Processjson(c.file);
        EXPECT_EQ(alerted(), c.alert);
        if (c.alert) {
            EXPECT_EQ(text(walletpaths::updateAlertMessage),
                      "New version is available. Please update the app and try again.");
        }
    }
    EXPECT_TRUE(logged("version.json: Error: the reply is not a JSON object"));
}

TEST_F(VersionGate, TheServedFileDecidesAndItsButtonOpensTheStoreAndQuits) {
    // Declared before the server so that it is destroyed after it: the folder outlives the process
    // using it.
    appe2e::Folder tmp;
    const std::string file = tmp / "version.json";
    std::ofstream(file) << R"({"new_version":"1.5","old_version":"1.4"})";
    // Port 0 lets the system pick a free port; the actual one is read from the line the server
    // prints.
    appe2e::Child serve({"serve", "--data", tmp / "server", "--port", "0", "--version-file", file,
                         "--log-level", "warn"});
    auto line = serve.readUntil("listening on 127.0.0.1:");
    ASSERT_TRUE(line) << serve.output();
    const std::string url =
        "http://127.0.0.1:" + line->substr(line->find("127.0.0.1:") + 10) + "/tarvolo/version.json";

    engine::Application::get().setVersion("1.4");
    open(url);
    ASSERT_TRUE(pump([&] { return !gate().isChecking(); }));
    EXPECT_FALSE(alerted());
    // A failed fetch would also leave the alert down, so the missing error line is what proves
    // that the file was read.
    EXPECT_FALSE(logged("version.json: Error")) << "the file was read, and 1.4 passes";

    // The operator moves on to 1.6: the next check of a 1.4 installation alerts.
    std::ofstream(file) << R"({"new_version":"1.6","old_version":"1.5"})";
    open(url);
    ASSERT_TRUE(pump([&] { return alerted(); }));
    EXPECT_FALSE(logged("version.json: Error"));
    tap(walletpaths::updateAlertButton);
    ASSERT_FALSE(platform::openedUrls().empty());
    EXPECT_EQ(platform::openedUrls().back(), "market://details?id=com.kestrune.tarvolo");
    EXPECT_TRUE(eng.quitRequested());

    // Unreachable: printed, and the player goes on.
    serve.signal(SIGTERM);
    // Waits for the process to end, so that nothing listens on the port when the next check
    // starts.
    serve.finish();
    object(walletpaths::updateAlert).setActive(false);
    open(url);
    // No such line had been logged up to the check above, so a match can come only from this
    // attempt.
    ASSERT_TRUE(pump([&] { return logged("version.json: Error: "); }));
    EXPECT_FALSE(alerted());
}

TEST(VersionFile, TheShippedFileNamesThisBuildsVersion) {
    // If the file cannot be opened the text stays empty, and parse throws on it, so a missing file
    // fails the test.
    std::ifstream in(std::string(TARVOLO_SOURCE_DIR) + "/content/server/version.json");
    std::stringstream s;
    s << in.rdbuf();
    auto file = boost::json::parse(s.str()).as_object();
    EXPECT_EQ(file.at("new_version"), TARVOLO_VERSION_TEXT)
        << "a new version needs its own entry in content/server/version.json";
}

}  // namespace
}  // namespace tarvolo
