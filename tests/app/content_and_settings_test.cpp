// Settings from content with their profile and environment overrides, and the wheel's content file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/screen_art.h"
#include "app/wheel_content.h"
#include "backend/app_settings.h"
#include "backend/content_toml.h"
#include "host/art_catalog.h"

namespace tarvolo {
namespace {

// A temporary folder removed at the end of its scope. The process id and a running count make the
// name its own, so parallel test programs and several folders in one program do not collide.
struct Folder {
    std::filesystem::path path;
    Folder() {
        static int n = 0;
        path = std::filesystem::temp_directory_path() /
               ("tarvolo-content-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
        std::filesystem::create_directories(path);
    }
    ~Folder() {
        // The error_code form keeps a failed removal from throwing out of the destructor, which
        // would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // The unnamed stream closes at the end of its statement, so the text is on disk before the
    // path is returned. Using the same name again replaces the earlier text.
    std::string file(const std::string& name, const std::string& text) const {
        std::ofstream(path / name) << text;
        return (path / name).string();
    }
};

// Each setting stops at a different layer: ipAddressAPI_4 is only in the content file, webClientId
// is also in the profile, and demoSurveyTag is in both and in the environment.
TEST(AppSettings, ProfileFileOverridesContentAndTheEnvironmentOverridesBoth) {
    Folder dir;
    const auto content =
        dir.file("settings.toml",
                 "webClientId = \"from-content\"\nipAddressAPI_4 = \"{services}/geoip\"\n"
                 "demoSurveyTag = \"Demo\"\n");
    const auto profile =
        dir.file("profile.toml", "webClientId = \"from-profile\"\ndemoSurveyTag = \"Profiled\"\n");
    ::setenv("TARVOLO_DEMO_SURVEY_TAG", "from-env", 1);
    // The variable is set only around this call, so the checks below also show that load() keeps
    // the override instead of asking the environment on each get().
    auto s = AppSettings::load(content, profile);
    ::unsetenv("TARVOLO_DEMO_SURVEY_TAG");
    EXPECT_TRUE(s.errors().empty());
    EXPECT_EQ(s.get("webClientId"), "from-profile");
    EXPECT_EQ(s.get("demoSurveyTag"), "from-env");
    // Set after loading, yet the next get() must use it, so {services} is filled in on reading.
    // The base ends in a slash and the setting goes on with one; the result may hold just one.
    AppSettings::setServicesBase("http://127.0.0.1:4567/");
    EXPECT_EQ(s.get("ipAddressAPI_4"), "http://127.0.0.1:4567/geoip");
    EXPECT_EQ(s.get("missing"), "");
}

TEST(AppSettings, EnvironmentNamesAreUpperSnakeCase) {
    EXPECT_EQ(AppSettings::environmentName("webClientId"), "TARVOLO_WEB_CLIENT_ID");
    // A run of capitals stays one word, and an underscore already there is not doubled: API_4
    // remains API_4.
    EXPECT_EQ(AppSettings::environmentName("ipAddressAPI_4"), "TARVOLO_IP_ADDRESS_API_4");
    EXPECT_EQ(AppSettings::environmentName("demoSurveyTag"), "TARVOLO_DEMO_SURVEY_TAG");
}

TEST(AppSettings, BrokenFilesAreReportedAndTheShippedFileHasEverySetting) {
    Folder dir;
    auto broken = AppSettings::load(dir.file("bad.toml", "webClientId = \n"), "");
    EXPECT_FALSE(broken.errors().empty());
    // This is valid TOML with the wrong type, unlike the syntax error above, so the one error must
    // name the setting.
    auto typed = AppSettings::load(dir.file("typed.toml", "webClientId = 12\n"), "");
    ASSERT_EQ(typed.errors().size(), 1u);
    EXPECT_NE(typed.errors()[0].find("webClientId"), std::string::npos);

    auto shipped = AppSettings::load(contentDir() + "/settings.toml", "");
    EXPECT_TRUE(shipped.errors().empty());
    // Asks raw() because get() returns an empty text for an unknown name, which would hide a
    // missing setting.
    for (const char* key : {"webClientId", "ipAddressAPI_4", "ipAddressAPI_3", "demoSurveyTag",
                            "adUnitId", "interstitialAdUnitId", "bannerAdUnitId", "surveyApiKey",
                            "versionFileUrl", "rankingServer", "dynamicLinkDomain", "inviterCode"})
        EXPECT_TRUE(shipped.raw(key).has_value()) << key;
    EXPECT_EQ(shipped.get("webClientId").size(), 72u);
    EXPECT_NE(shipped.get("ipAddressAPI_4").find("/geoip"), std::string::npos);
    EXPECT_NE(shipped.get("ipAddressAPI_3").find("/json/"), std::string::npos);
}

TEST(WheelContentFile, TheShippedListLoadsAndBadListsAreRefusedNamingTheFile) {
    auto shipped = loadWheelContent(contentDir() + "/wheel.toml");
    ASSERT_TRUE(shipped.ok()) << shipped.error;
    // ASSERT, not EXPECT: a shorter list has to end the test before prizes[6] is read.
    ASSERT_EQ(shipped.prizes.size(), 7u);
    EXPECT_EQ(shipped.prizes[6].Reward, 2000000);
    EXPECT_GE(shipped.dayRewards.size(), 3u);

    Folder dir;
    struct Case {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        {"only big prizes",
         "[[prize]]\nname = \"1M\"\nreward = 1000000\n[[prize]]\nname = \"2M\"\nreward = "
         "2000000\n"},
        {"no prizes", "[[dayReward]]\nname = \"5\"\n"},
        {"a reward that is not a number", "[[prize]]\nname = \"x\"\nreward = \"lots\"\n"},
        {"not TOML", "[[prize]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round overwrites the same file, so every case is loaded from the same path with its
        // own text.
        const auto path = dir.file("wheel.toml", c.text);
        auto loaded = loadWheelContent(path);
        EXPECT_FALSE(loaded.ok());
        // A refused file must leave no prizes behind, not even the well-formed ones of the first
        // case.
        EXPECT_TRUE(loaded.prizes.empty());
        EXPECT_NE(loaded.error.find(path), std::string::npos);
    }
}

// Inputs the fuzzer found that stopped a debug build or reached undefined behaviour in the
// TOML parser: each is refused with its line and why.
TEST(ContentToml, MalformedTextIsRefusedWithItsLineAndTextsMayBeInAnyScript) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"a = 1\n[\n[[prize]]\n", "line 2: "},
        {"[\x01]\n", "line 1: "},
        {"a = 1\nGr\xc3\xb6\xc3\x9f"
         "e = 2\n",
         "line 2: a character outside the ASCII range may only stand in a quoted text or a "
         "comment"},
        {"a = 1 \xef\xbb\xbb\n", "line 1: a character outside"},
        {"a = \"\"\"\nx\"\"\"\"\"\n\xc3\xa9 = 1\n", "line 3: a character outside"},
        // Read by the parser as one bare value, quotes and all.
        {"a = -\"\xef\xb5\xbf\n", "line 1: "},
        {"a = -'\xc3\xa9'\n", "line 1: "},
        {"a = \"\xc3\"\n", "line 1: not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(parseContentToml(c.text, &error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    std::string error;
    // The counterpart that must be accepted: a byte order mark at the very start or inside quotes,
    // and letters beyond ASCII in a comment, in each kind of quoted text and in a quoted key.
    auto table = parseContentToml(
        "\xef\xbb\xbf# Gr\xc3\xb6\xc3\x9f"
        "e\nname = \"Gr\xc3\xb6\xc3\x9f"
        "e \xef\xbb\xbb\"\n"
        "literal = '\xc3\xa9'\nmulti = \"\"\"\n\xc3\xa9\"\"\"\"\"\nraw = '\'\'\xc3\xa9\'\'\'\'\n"
        "\"quoted \xc3\xa9\" = 1\n",
        &error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ((*table)["name"].value_or(std::string()),
              "Gr\xc3\xb6\xc3\x9f"
              "e \xef\xbb\xbb");
    // The line break after the opening quotes is dropped, and of the five quotes at the end the
    // last three close the text, leaving two in it. In raw, four single quotes leave one.
    EXPECT_EQ((*table)["multi"].value_or(std::string()), "\xc3\xa9\"\"");
    EXPECT_EQ((*table)["raw"].value_or(std::string()), "\xc3\xa9\'");
    EXPECT_EQ((*table)["quoted \xc3\xa9"].value_or(int64_t{0}), 1);
}

TEST(ScreenArt, EveryPathTheScreensNameIsInTheArtCatalog) {
    namespace cat = tarvolo::host::art;
    // Written out by hand, so a new path in art::kAllPaths passes only once its catalog constant
    // is listed here too.
    const std::string_view catalog[] = {
        cat::BackgroundSignIn, cat::BackgroundMain, cat::Header,          cat::Footer,
        cat::Counter,          cat::Panel,          cat::PanelDark,       cat::Dialog,
        cat::Overlay,          cat::SideMenu,       cat::ListRow,         cat::InputField,
        cat::HandIndicator,    cat::WaitSpinner,    cat::ButtonGreen,     cat::ButtonBlue,
        cat::ButtonOrange,     cat::ButtonRed,      cat::ButtonPurple,    cat::ButtonGray,
        cat::ButtonSpin,       cat::ButtonGetSpins, cat::ButtonClose,     cat::ButtonMenu,
        cat::ButtonGoogle,     cat::IconToken,      cat::IconSpin,        cat::IconPoints,
        cat::IconUser,         cat::IconVideo,      cat::IconSurvey,      cat::IconWarning,
        cat::IconLogout,       cat::IconGift,       cat::WheelRim,        cat::WheelHub,
        cat::WheelPointer,     cat::WheelPin,       cat::WheelLightOff,   cat::WheelLightOn,
        cat::WheelStand,       cat::WheelGlow,      cat::SoundTick,       cat::SoundSpinLoop,
        cat::SoundWheelMusic,  cat::SoundCoins,     cat::SoundButtonClick};
    // Checks one direction only: a catalog entry that no screen names does not fail.
    for (auto path : art::kAllPaths)
        EXPECT_NE(std::find(std::begin(catalog), std::end(catalog), path), std::end(catalog))
            << path;
    // Wheel faces come from a function, not a constant, so one sample and both segment limits are
    // compared to keep the two sides in step.
    EXPECT_EQ(art::wheelFace(7), cat::wheelFace(7));
    EXPECT_EQ(art::kWheelMinSegments, cat::kWheelMinSegments);
    EXPECT_EQ(art::kWheelMaxSegments, cat::kWheelMaxSegments);
}

}  // namespace
}  // namespace tarvolo
