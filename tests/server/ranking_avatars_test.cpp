// Avatar uploads and downloads on a real server: only whole JPEGs of sane size, only
// strict names, atomically replaced, served as image/jpeg.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/net/picture_codec.h"
#include "ranking_fixture.h"

namespace {

using rankingtest::RankingServer;
using rankingtest::secretOf;

// Uploads pictures through the multipart endpoint of a fresh server and reads them back with GET.
// jpegOf() makes real JPEG bytes in one shade and fields() wraps them with a game, a device and a
// secret, so the tests can compare downloads byte for byte with what was sent. Each test begins
// with an accepted upload, which gives the refusals a picture that must stay unchanged and the
// download test a file that exists.
std::string jpegOf(int w, int h, std::uint8_t shade) {
    engine::net::Picture p;
    p.width = w;
    p.height = h;
    // Four bytes for each pixel. Casting w first makes the whole product a size_t instead of an
    // int.
    p.rgba.assign(size_t(w) * h * 4, shade);
    auto bytes = engine::net::encodeJpeg(p);
    return std::string(bytes.begin(), bytes.end());
}

// The file name repeats the device, so a hostile device name reaches the server in both places. An
// empty secret leaves its field out, and close = false leaves out the final boundary.
std::string fields(RankingServer&, const std::string& game, const std::string& device,
                   const std::string& jpeg, const std::string& secret, bool close = true) {
    std::vector<std::pair<std::string, std::string>> f = {{"game", game}, {"device", device}};
    if (!secret.empty()) f.emplace_back("secret", secret);
    return RankingServer::multipart(f, device + ".jpg", jpeg, close);
}

TEST(RankingAvatars, AnUploadedJpegIsServedAsImageJpegAndReplacedWhole) {
    RankingServer server;
    // Different sizes and shades make the two byte strings differ, so a body comparison tells
    // which picture is stored.
    const std::string first = jpegOf(170, 128, 40), second = jpegOf(128, 192, 200);
    auto r = server.upload(fields(server, "Game", "dev1", first, secretOf("dev1")));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "Done");
    auto got = server.call("GET", "/SLOTs/PHP/avatars/Game/dev1.jpg");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.headers["content-type"], "image/jpeg");
    EXPECT_EQ(got.body, first);
    ASSERT_EQ(server.upload(fields(server, "Game", "dev1", second, secretOf("dev1"))).body, "Done");
    EXPECT_EQ(server.call("GET", "/SLOTs/PHP/avatars/Game/dev1.jpg").body, second);
    EXPECT_EQ(server.call("GET", "/SLOTs/PHP/avatars/Game2/dev1.jpg").status, 404)
        << "pictures are kept per game";
    // No temporary file is left beside the picture.
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(server.dir.dir / "avatars" / "Game")) {
        ++files;
        EXPECT_EQ(e.path().filename(), "dev1.jpg");
    }
    EXPECT_EQ(files, 1u);
}

TEST(RankingAvatars, HostileUploadsAreRefusedAndChangeNothing) {
    RankingServer server;
    const std::string good = jpegOf(128, 128, 90);
    ASSERT_EQ(server.upload(fields(server, "Game", "dev1", good, secretOf("dev1"))).body, "Done");

    // 4 x 4 pixels of 4 bytes need exactly these 64 bytes. The PNG is well formed, so its refusal
    // is about the format and not about damage.
    auto png = engine::net::encodePng(engine::net::Picture{4, 4, std::vector<std::uint8_t>(64, 7)});
    std::string truncatedJpeg = good.substr(0, good.size() / 2);
    // 10 * 1,048,576 = 10,485,760 bytes. They are no picture either, yet the expected status is
    // 413 and not 415: size is judged before content.
    std::string huge(10u << 20, '\xFF');
    struct Case {
        const char* why;
        std::string body;
        int status;
    };
    // Every body is built before the loop starts. The truncated one is cut at 300 bytes, which
    // falls inside the headers of the file part: the three fields before it take 227 bytes and
    // those headers begin there.
    const Case cases[] = {
        {"traversal in the device", fields(server, "Game", "../dev1", good, secretOf("dev1")), 400},
        {"encoded separator in the device",
         fields(server, "Game", "..%2Fdev1", good, secretOf("dev1")), 400},
        {"separator in the game", fields(server, "../../etc", "dev1", good, secretOf("dev1")), 400},
        {"encoded separator in the game",
         fields(server, "Game%2F..", "dev1", good, secretOf("dev1")), 400},
        {"a PNG",
         fields(server, "Game", "dev1", std::string(png.begin(), png.end()), secretOf("dev1")),
         415},
        {"garbage", fields(server, "Game", "dev1", "not a picture at all", secretOf("dev1")), 415},
        {"a cut-off JPEG", fields(server, "Game", "dev1", truncatedJpeg, secretOf("dev1")), 415},
        {"a picture too large",
         fields(server, "Game", "dev1", jpegOf(5000, 8, 1), secretOf("dev1")), 415},
        {"a truncated multipart body",
         fields(server, "Game", "dev1", good, secretOf("dev1"), /*close=*/false).substr(0, 300),
         400},
        {"a 10 MB upload", fields(server, "Game", "dev1", huge, secretOf("dev1")), 413},
        {"another device without the secret",
         fields(server, "Game", "dev1", jpegOf(128, 128, 250), ""), 403},
        {"another device with a wrong secret",
         fields(server, "Game", "dev1", jpegOf(128, 128, 250), std::string(32, 'b')), 403},
    };
    for (const Case& c : cases) {
        auto r = server.upload(c.body);
        EXPECT_EQ(r.status, c.status) << c.why << ": " << r.body;
        EXPECT_NE(r.body, "Done") << c.why;
    }
    // None of the refused uploads, several of them for this same game and device, may have
    // replaced or damaged the stored picture.
    EXPECT_EQ(server.call("GET", "/SLOTs/PHP/avatars/Game/dev1.jpg").body, good);
    EXPECT_FALSE(std::filesystem::exists(server.dir.dir / "etc"));
    EXPECT_EQ(server.call("POST", "/SLOTs/PHP/uploadPNG.php", "game=Game&device=dev1").status, 400)
        << "a form post is not an upload";
}

TEST(RankingAvatars, DownloadsTakeOnlyStrictNamesUnderTheAvatarFolder) {
    RankingServer server;
    ASSERT_EQ(
        server.upload(fields(server, "Game", "dev1", jpegOf(128, 128, 90), secretOf("dev1"))).body,
        "Done");
    // dev1.jpg exists, so the variants in case, folder or suffix are refused for their form. They
    // get the same 404 as a picture that was never uploaded.
    for (const char* path :
         {"/SLOTs/PHP/avatars/Game/..%2F..%2Fjackpot.sqlite",
          "/SLOTs/PHP/avatars/..%2Fjackpot.sqlite", "/SLOTs/PHP/avatars/Game/%2E%2E%2Fdev1.jpg",
          "/SLOTs/PHP/avatars/Game/dev1.jpg%00.png", "/SLOTs/PHP/avatars/Game/sub/dev1.jpg",
          "/SLOTs/PHP/avatars/Game/dev1.JPG", "/SLOTs/PHP/avatars/Game/.jpg",
          "/SLOTs/PHP/avatars/Game/missing.jpg"}) {
        auto r = server.call("GET", path);
        EXPECT_EQ(r.status, 404) << path;
        // An SQLite database file starts with the text "SQLite format 3", so this would reveal the
        // database being sent as a picture.
        EXPECT_EQ(r.body.find("SQLite"), std::string::npos) << path;
    }
}

}  // namespace
