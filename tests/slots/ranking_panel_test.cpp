// The ranking panel of the slot screen against a real HTTP server on loopback: the
// board rules, avatars, the name box, the resize rule and the first start.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>
#include <mutex>

#include "backend/app_settings.h"
#include "engine/device/culture.h"
#include "engine/device/system_info.h"
#include "engine/net/picture_codec.h"
#include "engine/net/web_request.h"
#include "sdk/picker/image_picker.h"
#include "server/http/http_server.h"
#include "server/server.h"
#include "slot_scene_fixture.h"
#include "slots/ranking/item_rank.h"
#include "slots/ranking/ranking_controller.h"

namespace {

using namespace tarvolo::slots;
using tarvolo::slots::testing::SceneOptions;
using tarvolo::slots::testing::SlotScene;

// A ranking server with canned board replies that records what it was sent.
class CannedRanking {
  public:
    // Both routes answer from members that a test can change or read while the server runs, so the
    // handlers take the same lock as the accessors. A post is recorded before its reply is sent,
    // and any avatar path gets the same small picture.
    CannedRanking() {
        auto router = std::make_shared<httpsrv::Router>();
        router->addSync("POST", "/SLOTs/PHP/Control.php", [this](const httpsrv::Request& r) {
            std::lock_guard lock(mutex_);
            posts_.push_back(r.body);
            return httpsrv::Response::text(200, reply_, "application/json");
        });
        router->addSync("GET", "/SLOTs/PHP/avatars/*", [this](const httpsrv::Request& r) {
            std::lock_guard lock(mutex_);
            downloads_.push_back(r.path);
            return httpsrv::Response::text(200, jpeg_, "image/jpeg");
        });
        http_ = std::make_unique<httpsrv::HttpServer>(router, httpsrv::ServerOptions{});
        std::string error;
        EXPECT_TRUE(http_->start(&error)) << error;
        // 3 × 2 pixels at four bytes each make 24 bytes. The unusual width of 3 lets the avatar
        // test recognise this picture after its download.
        engine::net::Picture p{3, 2, std::vector<std::uint8_t>(24, 200)};
        auto bytes = engine::net::encodeJpeg(p);
        jpeg_.assign(bytes.begin(), bytes.end());
    }
    // The handlers use this object's members, so the server is stopped before any of them is
    // destroyed.
    ~CannedRanking() { http_->stop(1); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(http_->port()) + "/"; }
    // Stays in force for later posts until it is replaced; it is not a queue of replies.
    void reply(std::string body) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(body);
    }
    // Hands out a copy made under the lock, so a test can walk it while new posts arrive.
    std::vector<std::string> posts() {
        std::lock_guard lock(mutex_);
        return posts_;
    }
    std::vector<std::string> downloads() {
        std::lock_guard lock(mutex_);
        return downloads_;
    }

  private:
    std::mutex mutex_;
    std::string reply_ = R"({"Items":[]})";
    std::string jpeg_;
    std::vector<std::string> posts_, downloads_;
    std::unique_ptr<httpsrv::HttpServer> http_;
};

// Level is a JSON number while the other figures are strings, so the panel is fed both kinds.
std::string record(const std::string& user, const std::string& name, const std::string& rank,
                   const std::string& avatar = "1") {
    return boost::json::serialize(boost::json::object{{"User", user},
                                                      {"Name", name},
                                                      {"EXP", "10"},
                                                      {"Level", 2},
                                                      {"Rank", rank},
                                                      {"Credit", "500"},
                                                      {"Avatar", avatar}});
}

std::string items(const std::vector<std::string>& records) {
    std::string out = R"({"Items":[)";
    for (size_t i = 0; i < records.size(); ++i) out += (i ? "," : "") + records[i];
    return out + "]}";
}

// Points the game's service addresses at `server` while it lives.
struct ServicesAt {
    explicit ServicesAt(const CannedRanking& server) {
        // The base ends in a slash, which is cut off here because the service setting is given
        // without one.
        const std::string base = server.base();
        tarvolo::AppSettings::setServicesBase(base.substr(0, base.size() - 1));
    }
    // The setting is shared by the process, so it is reset here, or later tests would go on
    // calling a server that has stopped.
    ~ServicesAt() { tarvolo::AppSettings::setServicesBase(""); }
};

// The order of the members matters. The server must run and the addresses must point at it before
// the scene starts, because the scene posts as it loads. Destruction runs the other way: the scene
// goes first, then the address setting, then the server.
struct RankingScene {
    CannedRanking server;
    ServicesAt services{server};
    SlotScene scene;
    RankingController& panel;

    explicit RankingScene(std::string game = "Game")
        : scene(SceneOptions{game, 42, nullptr}), panel(*RankingController::Instance) {
        engine::net::WebClient::get().setFrameWait(0.02);
        // The panel's later posts use this address. The start's own posts have already gone out
        // through the service setting made above.
        scene.m().rankingBaseUrl = server.base();
        // Let the start's own posts (report, first avatar choice) finish and be applied, so
        // a late reply never rebuilds a board a test is looking at.
        EXPECT_TRUE(scene.eng.advanceUntil(
            [] { return engine::net::WebClient::get().activeCount() == 0; }, 30));
        scene.eng.advance(0.25);
    }
    std::string me() { return engine::SystemInfo::get().deviceUniqueIdentifier(); }
    // Posts and waits until the routine is done.
    void post(const std::string& type) {
        auto handle = panel.PostData(type);
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // checks still run.
        ASSERT_TRUE(scene.eng.advanceUntil([&] { return !handle.isRunning(); }, 30));
        scene.eng.step();
    }
    // Board rows are clones beside the template, so the template itself and any inactive row are
    // left out.
    std::vector<ItemRank*> rows() {
        std::vector<ItemRank*> out;
        for (auto& c : panel.itemRank->parent()->children())
            if (c.get() != panel.itemRank.get() && c->activeSelf())
                if (auto* item = c->getComponent<ItemRank>()) out.push_back(item);
        return out;
    }
    ItemRank& own() { return *panel.userRank->getComponent<ItemRank>(); }
};

TEST(RankingPanel, TheBoardListsTheRanksWithinTheReplyAndThePlayersOwnRowApart) {
    RankingScene s;
    std::vector<std::string> board;
    for (int i = 1; i <= 10; ++i)
        board.push_back(
            record("other" + std::to_string(i), "P" + std::to_string(i), std::to_string(i)));
    // The eleventh record is the player's own, at rank 57, which lies beyond the eleven records
    // sent. It is therefore shown in the own row and not in the list, while lstRank still holds
    // all eleven.
    board.push_back(record(s.me(), "ME", "57"));
    s.server.reply(items(board));
    s.post("getrank");
    auto rows = s.rows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0]->Name->text, "P1");
    EXPECT_EQ(rows[9]->Rank->text, "10");
    EXPECT_TRUE(rows[0]->frameFire->activeSelf()) << "the leader's frame";
    EXPECT_FALSE(rows[1]->frameFire->activeSelf());
    EXPECT_TRUE(s.panel.userRank->activeSelf());
    EXPECT_EQ(s.own().Rank->text, "57");
    EXPECT_EQ(s.own().Name->text, "ME");
    EXPECT_EQ(s.own().Level->text, "2");
    EXPECT_EQ(s.own().Credit->text, "500");
    EXPECT_EQ(s.panel.lstRank.size(), 11u);

    // A rank that is no number counts as 0 and is listed.
    s.server.reply(items({record("a", "A", "1"), record("b", "<b>B</b>", "abc")}));
    // This reply holds no record of the player, which is what makes the check on the own row below
    // meaningful.
    s.post("getrank");
    rows = s.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->Rank->text, "abc");
    EXPECT_EQ(rows[1]->Name->text, "<b>B</b>");
    EXPECT_FALSE(rows[1]->Name->richText) << "a name is never read as markup";
    EXPECT_EQ(s.own().Rank->text, "57") << "the own row keeps its last content";

    // An empty board, a reply that is no board and a failure all leave the board as it is.
    for (const char* reply : {R"({"Items":[]})", "<html>oops</html>",
                              R"({"Items":[{"Level":"x"}]})", R"({"error":"down"})"}) {
        // The two rows from the reply before must survive each of these, including a record whose
        // Level is text.
        s.server.reply(reply);
        s.post("getrank");
        EXPECT_EQ(s.rows().size(), 2u) << reply;
    }
}

TEST(RankingPanel, AnEmptyOrUnreachableBoardSaysSoUntilItHasRows) {
    RankingScene s;
    auto& status = *s.panel.status;
    // The start's own request got an empty board.
    ASSERT_TRUE(s.rows().empty());
    EXPECT_TRUE(status.gameObject().activeSelf());
    EXPECT_EQ(status.text, RankingController::kEmptyText);

    // With no rows on show, a reply that can't be read swaps the empty text for the failure text.
    s.server.reply("<html>oops</html>");
    s.post("getrank");
    EXPECT_EQ(status.text, RankingController::kFailedText) << "a reply that is no board";

    // The first usable board has to remove the status as well as add its row.
    s.server.reply(items({record("a", "A", "1")}));
    s.post("getrank");
    EXPECT_EQ(s.rows().size(), 1u);
    EXPECT_FALSE(status.gameObject().activeSelf()) << "a board shows no status";

    // Nothing listens on loopback port 9: the board that was shown stays, without a status.
    s.scene.m().rankingBaseUrl = "http://127.0.0.1:9/";
    s.post("getrank");
    EXPECT_EQ(s.rows().size(), 1u);
    EXPECT_FALSE(status.gameObject().activeSelf());
}

TEST(RankingPanel, BigFiguresReadShortInTheirNarrowColumnsAndNeverMoreThanTheyAre) {
    struct Case {
        const char* culture;
        const char* raw;
        const char* shown;
    };
    // From a million on, the figure is cut and not rounded: 7,299,999 reads 7.2M. A zero decimal
    // is dropped, as in 90M, and 124.6 billion shows no decimal at all. Below a million the digits
    // are only grouped, and text that is no number passes through unchanged.
    for (const Case& c : {Case{"en-US", "500", "500"}, Case{"en-US", "180000", "180,000"},
                          Case{"en-US", "999999", "999,999"}, Case{"en-US", "1000000", "1M"},
                          Case{"en-US", "7205000", "7.2M"}, Case{"en-US", "7299999", "7.2M"},
                          Case{"en-US", "90000001", "90M"}, Case{"en-US", "124656789012", "124B"},
                          Case{"en-US", "3000000000000", "3T"}, Case{"en-US", "-2500000", "-2.5M"},
                          Case{"en-US", "abc", "abc"}, Case{"en-US", "", ""},
                          Case{"de-DE", "180000", "180.000"}, Case{"de-DE", "7205000", "7,2M"}}) {
        ASSERT_TRUE(engine::Culture::setCurrent(c.culture));
        EXPECT_EQ(ItemRank::boardFigure(c.raw), c.shown) << c.culture << " " << c.raw;
    }
    // The culture is shared by the whole process, so the last case's German separators must not
    // reach other tests.
    engine::Culture::setCurrent("en-US");
}

TEST(RankingPanel, AvatarsAreBuiltInFromOneAndDownloadedForAnIdentifier) {
    RankingScene s;
    // Four kinds of avatar value: a built-in index, 0, an identifier to download, and a text with
    // path parts that must not end up in an address.
    s.server.reply(items({record("a", "A", "1", "3"), record("b", "B", "2", "0"),
                          record("c", "C", "3", "0123abcd"), record("d", "D", "4", "../../x")}));
    s.post("getrank");
    auto rows = s.rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->Avatar->sprite, s.panel.avatar[3]);
    EXPECT_EQ(rows[1]->Avatar->sprite, s.panel.avatar[0]) << "0 leaves the template's picture";
    EXPECT_EQ(rows[2]->lastAvatarUrl, s.server.base() + "SLOTs/PHP/avatars/Game/0123abcd.jpg");
    // The rows are there before the picture is: the download goes on after the post is done, so
    // the test waits for the canned width of 3.
    ASSERT_TRUE(s.scene.eng.advanceUntil(
        [&] { return rows[2]->Avatar->sprite && rows[2]->Avatar->sprite->texture()->width() == 3; },
        30));
    EXPECT_EQ(rows[2]->Avatar->sprite->texture()->height(), 2);
    // Comparing the whole list also proves that neither the built-in avatars nor the fourth record
    // caused a request.
    EXPECT_EQ(s.server.downloads(),
              std::vector<std::string>{"/SLOTs/PHP/avatars/Game/0123abcd.jpg"})
        << "a name that is no file name is not fetched";
    EXPECT_EQ(rows[3]->lastAvatarUrl, "");
}

TEST(RankingPanel, TheFormCarriesTheStoredStandingInOrderWithTheSecretLast) {
    RankingScene s;
    auto& prefs = engine::Preferences::get();
    // Stored after the scene has started, so the form must read the preferences when it is sent.
    // The space and the ampersand check the encoding of the name.
    prefs.setString("playerName", "Ana & Bo");
    prefs.setString("playerEXP", "1234");
    prefs.setInt("playerLevel", 7);
    prefs.setString("mm", "5000");
    prefs.setString("playerAvatar", "4");
    s.post("update");
    auto posts = s.server.posts();
    ASSERT_FALSE(posts.empty());
    // The text is compared as a whole, so the order of the fields counts as well as their values.
    const std::string expected =
        "type=update&game=Game&name=Ana%20%26%20Bo&device=" + s.me() +
        "&exp=1234&level=7&credit=5000&avatar=4&secret=" + prefs.getString("deviceSecret");
    std::string got;
    for (std::string p : posts) {
        // A form may write a space as "+" or as "%20"; both are brought to one spelling, so either
        // passes.
        for (size_t at; (at = p.find('+')) != std::string::npos;) p.replace(at, 1, "%20");
        // The start has sent updates of its own; the stored 1234 picks out the one made by this
        // test.
        if (p.rfind("type=update&", 0) == 0 && p.find("exp=1234") != std::string::npos) got = p;
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(prefs.getString("deviceSecret").size(), 32u);
}

TEST(RankingPanel, TheNameBoxStoresTheNameAndAsksForTheBoard) {
    RankingScene s;
    // The record carries this device's identifier, which is how its name gets into the own row
    // that the box starts from.
    s.server.reply(items({record(s.me(), "PLAYER", "1")}));
    s.post("getrank");
    ItemRank& own = s.own();
    own.EditName();
    EXPECT_TRUE(own.updateObj->activeSelf());
    EXPECT_EQ(own.textUpdate->text(), "PLAYER");
    // Counted before saving, so that the wait below ends on the new post and not on one from the
    // start.
    const auto before = s.server.posts().size();
    own.textUpdate->setText("Zoë");
    own.SaveUpdate();
    EXPECT_FALSE(own.updateObj->activeSelf());
    // Label and preference change within the call, before any reply has come back.
    EXPECT_EQ(own.Name->text, "Zoë");
    EXPECT_EQ(engine::Preferences::get().getString("playerName"), "Zoë");
    ASSERT_TRUE(s.scene.eng.advanceUntil([&] { return s.server.posts().size() > before; }, 30));
    EXPECT_EQ(s.server.posts().back().rfind("type=getrank&", 0), 0u);
    // The name travels as UTF-8, where ë is the two bytes C3 AB, each percent-encoded.
    EXPECT_NE(s.server.posts().back().find("name=Zo%C3%AB"), std::string::npos)
        << s.server.posts().back();

    // A blank name keeps the old one.
    own.EditName();
    // Spaces alone count as blank, and the box still closes.
    own.textUpdate->setText("   ");
    own.SaveUpdate();
    EXPECT_EQ(engine::Preferences::get().getString("playerName"), "Zoë");
    EXPECT_FALSE(own.updateObj->activeSelf());
}

TEST(RankingPanel, ResizeMakesTheShorterSide128Bilinearly) {
    struct Case {
        int w, h, outW, outH;
    };
    // The longer side scales along and loses its fraction: 1024 × 128 / 768 = 170.67 gives 170.
    // Small pictures grow by the same rule: 50 × 10 is enlarged 12.8 times to 640 × 128.
    for (Case c : {Case{1024, 768, 170, 128}, Case{600, 900, 128, 192}, Case{128, 128, 128, 128},
                   Case{50, 10, 640, 128}}) {
        engine::net::Picture p{c.w, c.h, std::vector<std::uint8_t>(size_t(c.w) * c.h * 4, 255)};
        auto out = RankingController::Resize(p);
        EXPECT_EQ(out.width, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(out.height, c.outH) << c.w << "x" << c.h;
        EXPECT_EQ(out.rgba.size(), size_t(c.outW) * c.outH * 4);
    }
    // Black up to column 100, white beyond: the ends keep their colour, the pixel whose
    // centre falls between columns 100 and 101 blends the two (72 % black).
    engine::net::Picture halves{200, 200, std::vector<std::uint8_t>(200 * 200 * 4, 255)};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x <= 100; ++x)
            for (int k = 0; k < 3; ++k) halves.rgba[(size_t(y) * 200 + x) * 4 + k] = 0;
    auto out = RankingController::Resize(halves);
    // Reads the red byte in row 10. The rows of the source are all alike, so any row would do.
    auto red = [&](int x) { return int(out.rgba[(size_t(10) * out.width + x) * 4]); };
    EXPECT_EQ(red(0), 0);
    EXPECT_EQ(red(127), 255);
    // Pixel 64 has its centre at 64.5 × 200 / 128 - 0.5 = 100.28 in source columns, so it takes 28
    // % of white: 0.28 × 255 is about 72. Pixel 63 falls at 98.7, wholly in black, and pixel 65 at
    // 101.8, wholly in white.
    EXPECT_NEAR(red(64), 72, 1);
    EXPECT_EQ(red(63), 0);
    EXPECT_EQ(red(65), 255);
}

TEST(RankingPanel, TheFirstStartPicksAStoredRandomAvatarAndAsksForTheBoard) {
    // The server and its address come before the scene, because the posts under test are sent
    // while the scene starts.
    CannedRanking server;
    ServicesAt services(server);
    {
        SlotScene scene;
        engine::net::WebClient::get().setFrameWait(0.02);
        auto& prefs = engine::Preferences::get();
        // The default of -1 fails the range check below, so an avatar that was never stored can't
        // pass as a choice.
        const std::string chosen = prefs.getString("playerAvatar", "-1");
        auto index = engine::Culture::current().parseInt64(chosen);
        ASSERT_TRUE(index) << chosen;
        EXPECT_GE(*index, 0);
        EXPECT_LT(*index, 12);
        auto* panel = RankingController::Instance;
        ASSERT_TRUE(panel);
        // The own row shows the chosen picture at once, without waiting for a board from the
        // server.
        EXPECT_EQ(panel->userRank->getComponent<ItemRank>()->Avatar->sprite,
                  panel->avatar[size_t(*index)]);
        // The start's posts run side by side and may reach the server in any order.
        bool getrank = false, update = false;
        auto seen = [&] {
            // Both flags are worked out afresh from the full list on each poll, so the order of
            // arrival makes no difference.
            getrank = update = false;
            for (auto& p : server.posts()) {
                getrank = getrank || p.rfind("type=getrank&", 0) == 0;
                update = update || p.rfind("type=update&", 0) == 0;
            }
            return getrank && update;
        };
        // The result is not used, because the two checks that follow say which of the posts is
        // missing.
        scene.eng.advanceUntil(seen, 30);
        EXPECT_TRUE(getrank) << "the choice asks for the board";
        EXPECT_TRUE(update) << "the panel's start and the slot start report the player";
        // Even the earliest post must carry the chosen number, so the choice has to be stored
        // before anything is sent.
        for (auto& p : server.posts())
            EXPECT_NE(p.find("&avatar=" + chosen + "&"), std::string::npos) << p;
    }
}

TEST(RankingPanel, TheRankingButtonShowsThePanelInEveryGameAndCloseReturns) {
    for (const char* game : {"Game", "Game2", "Game3"}) {
        SlotScene scene(SceneOptions{game, 7, nullptr});
        auto* content = engine::findObject("**/RankingPanel");
        ASSERT_TRUE(content) << game;
        // The panel object is found even while it is closed; showing and hiding happen on its
        // Content child.
        engine::GameObject* panelContent = content->find("Content");
        ASSERT_TRUE(panelContent);
        EXPECT_FALSE(panelContent->activeSelf());
        auto* button = engine::findObject("**/Ranking");
        ASSERT_TRUE(button) << game;
        button->getComponent<engine::Button>()->click();
        scene.eng.step();
        EXPECT_TRUE(panelContent->activeSelf()) << game;
        // While the ranking is open the main game takes no input, and CloseRank has to give that
        // back.
        EXPECT_FALSE(scene.m().mainGame->getComponent<engine::CanvasGroup>()->interactable);
        scene.m().CloseRank();
        scene.eng.step();
        EXPECT_FALSE(panelContent->activeSelf()) << game;
        EXPECT_TRUE(scene.m().mainGame->getComponent<engine::CanvasGroup>()->interactable);
    }
}

}  // namespace

namespace {

TEST(RankingPanel, EachLevelUpdateReportsThePlayer) {
    RankingScene s;
    const auto before = s.server.posts().size();
    // A gain of zero still sends a report, so the post depends on the call and not on a change of
    // level.
    s.scene.m().LevelUpdate(0);
    ASSERT_TRUE(s.scene.eng.advanceUntil([&] { return s.server.posts().size() > before; }, 30));
    EXPECT_EQ(s.server.posts().back().rfind("type=update&", 0), 0u);
}

TEST(RankingPanel, AnOwnPictureIsPickedResizedUploadedAndShownFromTheRealServer) {
    tarvolo::slots::testing::TempFolder data;
    server::ServeOptions o;
    // The server keeps its data under the temporary folder, so it starts empty and the player is
    // alone on the board.
    o.dataDir = (data.path() / "server").string();
    std::string error;
    auto real = server::Server::start(o, &error);
    ASSERT_TRUE(real) << error;
    tarvolo::AppSettings::setServicesBase(real->url());
    {
        SlotScene scene;
        engine::net::WebClient::get().setFrameWait(0.02);
        auto& panel = *RankingController::Instance;
        // A 300 x 200 PNG in the player's pictures.
        engine::net::Picture picture{300, 200, std::vector<std::uint8_t>(300 * 200 * 4, 255)};
        // Green is cleared and the rest stays at 255. That makes a colour which is easy to tell
        // apart once the picture has been through JPEG.
        for (size_t i = 0; i < picture.rgba.size(); i += 4) picture.rgba[i + 1] = 0;  // magenta
        const auto png = engine::net::encodePng(picture);
        const auto file = data.path() / "me.png";
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the picker reads it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        std::ofstream(data.path() / "notes.png") << "not a picture";

        auto& picker = sdk::picker::ImagePicker::get();
        panel.SelectAvatar();
        ASSERT_TRUE(picker.isOpen());
        // The name ends in .png but the content is text, so the picker has to judge by the
        // content.
        EXPECT_FALSE(picker.choose((data.path() / "notes.png").string()));
        EXPECT_TRUE(picker.isOpen()) << "a file that is no picture keeps the picker open";
        ASSERT_TRUE(picker.choose(file.string()));
        const std::string me = engine::SystemInfo::get().deviceUniqueIdentifier();
        // An own picture is stored under the device identifier in place of a built-in number, so
        // this value marks the upload as done.
        ASSERT_TRUE(scene.eng.advanceUntil(
            [&] { return engine::Preferences::get().getString("playerAvatar") == me; }, 30));
        auto& own = *panel.userRank->getComponent<ItemRank>();
        ASSERT_TRUE(scene.eng.advanceUntil(
            [&] {
                auto sprite = own.Avatar->sprite;
                // The resize brings 300 × 200 down to 192 × 128. A width of 192 thus shows that
                // the resized upload is on display and not the file that was picked.
                return sprite && sprite->texture() && sprite->texture()->width() == 192;
            },
            30));
        EXPECT_EQ(own.Avatar->sprite->texture()->height(), 128);
        // The centre pixel is tested against bounds and not exact values, since JPEG shifts
        // colours a little.
        const engine::Color c = own.Avatar->sprite->texture()->getPixel(96, 64);
        EXPECT_GT(c.r, 0.9f);
        EXPECT_LT(c.g, 0.1f) << "the picture came back as JPEG from the server";
        EXPECT_EQ(own.Rank->text, "1");
        EXPECT_EQ(own.Name->text, "PLAYER");
    }
    // The scene has ended with the block above, so none of its requests can go out after the
    // address is reset.
    tarvolo::AppSettings::setServicesBase("");
}

}  // namespace
