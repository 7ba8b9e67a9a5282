// The ranking panel played headless by the built `tarvolo` against a `tarvolo serve`
// process: open the panel in a slot game, change the name and the avatar, upload an
// own picture through the picker, and see the row; then the server holds the picture.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "build_paths.h"
#include "engine/net/picture_codec.h"
#include "sdk/db/http_call.h"
#include "server_process.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(RankingPlay, ThePlayerRenamesChoosesAnAvatarAndUploadsAPictureThatTheServerKeeps) {
    std::random_device rd;
    const fs::path root =
        fs::temp_directory_path() / ("tarvolo-e2e-ranking-" + std::to_string(rd()));
    const fs::path data = root / "data", profile = root / "profile", pictures = root / "pictures";
    fs::create_directories(profile);
    fs::create_directories(pictures);
    const fs::path out = fs::path(TARVOLO_BINARY_DIR) / "e2e-screenshots";
    fs::create_directories(out);

    // The player's picture: 300 x 200, a green field.
    engine::net::Picture picture{300, 200, std::vector<std::uint8_t>(300 * 200 * 4, 255)};
    for (size_t i = 0; i < picture.rgba.size(); i += 4) picture.rgba[i] = picture.rgba[i + 2] = 30;
    const auto png = engine::net::encodePng(picture);
    std::ofstream(pictures / "me.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    e2e::Serve serve(data.string());
    const fs::path script = root / "ranking.script";
    // Frames of at least 5 ms: the script's waits of game seconds leave a busy machine's
    // serve process time to answer.
    const std::string card = "Canvas/RankingPanel/Content/Card";
    const std::vector<std::string> lines = {
        "seed 5",
        "scene Game",
        "advance 1",
        "tap **/CloseWheel",
        "advance 0.5",
        "tap **/Ranking",
        "wait-active Canvas/RankingPanel/Content 2",
        "wait-text " + card + "/UserRank/Rank 1 20",
        "expect-text " + card + "/UserRank/Name PLAYER",
        // Every board reply closes the name box: let the start's replies arrive first.
        "advance 4",
        "tap " + card + "/UserRank/EditName",
        "tap " + card + "/UserRank/NameBox/NameInput",
        "key backspace",
        "key backspace",
        "key backspace",
        "key backspace",
        "key backspace",
        "key backspace",
        "type " + card + "/UserRank/NameBox/NameInput Ana",
        "tap **/SaveName",
        "wait-text " + card + "/UserRank/Name Ana 20",
        "tap **/ItemAvatar",
        "advance 1",
        "tap **/OwnPicture",
        "wait-active " + card + "/PictureList/Content 2",
        "expect-text " + card + "/PictureList/Content/Picture0/Label me.png",
        "tap **/Picture0",
        "wait-inactive " + card + "/PictureList/Content 2",
        "advance 10",
        "screenshot ranking_panel.png",
        "tap " + card + "/Close",
        "wait-inactive Canvas/RankingPanel/Content 2",
    };
    {
        std::ofstream file(script);
        for (const auto& line : lines) file << line << "\n";
    }
    const fs::path log = root / "play.log";
    const std::string command = "cd '" + out.string() + "' && TARVOLO_PROFILE_DIR='" +
                                profile.string() + "' TARVOLO_PICTURES_DIR='" + pictures.string() +
                                "' '" + TARVOLO_EXE + "' play --headless --pace 5 --server " +
                                serve.url() + " --script '" + script.string() + "' > '" +
                                log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << readAll(log);

    // The server keeps the uploaded picture under the device's identifier, resized.
    std::vector<fs::path> stored;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(data / "avatars" / "Game", ec))
        stored.push_back(e.path());
    ASSERT_EQ(stored.size(), 1u) << readAll(log);
    auto decoded = engine::net::decodePicture(readAll(stored[0]));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 192);
    EXPECT_EQ(decoded->height, 128);
    const size_t mid = (size_t(64) * 192 + 96) * 4;
    EXPECT_GT(decoded->rgba[mid + 1], 200) << "green";
    EXPECT_LT(decoded->rgba[mid], 60);
    // The board holds the renamed player with the picture as its avatar, for this device
    // and its secret only.
    const std::string device = stored[0].stem().string();
    const fs::path prefsFile = fs::exists(profile / "prefs.json")
                                   ? profile / "prefs.json"
                                   : profile / "default" / "prefs.json";
    auto prefs = boost::json::parse(readAll(prefsFile)).as_object();
    const std::string secret(prefs["deviceSecret"].as_string());
    EXPECT_EQ(std::string(prefs["playerAvatar"].as_string()), device);
    sdk::detail::HttpCall call;
    call.method = "POST";
    call.url = serve.url() + "/SLOTs/PHP/Control.php";
    call.headers["Content-Type"] = "application/x-www-form-urlencoded";
    call.body = "type=getrank&game=Game&name=Ana&device=" + device +
                "&exp=0&level=1&credit=0&avatar=" + device + "&secret=" + secret;
    auto reply = sdk::detail::httpCall(call);
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto row = boost::json::parse(reply.body).as_object()["Items"].as_array().at(0).as_object();
    EXPECT_EQ(row["Name"].as_string(), "Ana");
    EXPECT_EQ(row["Avatar"].as_string(), device);
    EXPECT_EQ(row["Rank"].as_string(), "1");
    call.body =
        "type=getrank&game=Game&name=Eve&device=" + device + "&exp=0&level=1&credit=0&avatar=-1";
    EXPECT_EQ(sdk::detail::httpCall(call).status, 403) << "not without the device's secret";
    EXPECT_EQ(serve.stop(), 0);
    fs::remove_all(root, ec);
}

}  // namespace
