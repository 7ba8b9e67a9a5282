// Web requests against a real HTTP server on a loopback port, stepped by the
// engine's frame loop.
#include <gtest/gtest.h>

#include "device_test_folder.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/net/picture_codec.h"
#include "engine/net/web_request.h"
#include "net_test_server.h"

using namespace engine;
using namespace engine::net;
using namespace testing_net;

namespace {

// Squares of 4 pixels alternate in red, green rises from left to right and blue from top to
// bottom, so a shifted, flipped or channel-swapped picture does not match. Alpha switches between
// 128 and 255 by column. Both sides must be larger than 1, because the gradients divide by w - 1
// and h - 1.
Picture checkerboard(int w, int h) {
    Picture p{w, h, std::vector<std::uint8_t>(size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = &p.rgba[(size_t(y) * w + x) * 4];
            bool dark = ((x / 4) + (y / 4)) % 2;
            px[0] = dark ? 20 : 230;
            px[1] = std::uint8_t(x * 255 / (w - 1));
            px[2] = std::uint8_t(y * 255 / (h - 1));
            px[3] = std::uint8_t(128 + (x % 2) * 127);
        }
    return p;
}

std::string asText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The handler runs on the server's thread and reads picture and gate, so both are declared before
// the server: it is then destroyed first, joining its thread while they still exist.
struct WebRequestTest : ::testing::Test {
    Engine engine;
    Picture picture = checkerboard(32, 24);
    Gate gate;
    TestHttpServer server{[this](const HttpRequest& r) -> HttpResponse {
        if (r.target == "/hello") return {200, "text/plain", "hello"};
        if (r.target == "/missing") return {404, "application/json", R"({"error":"no such page"})"};
        if (r.target == "/avatar.png") return {200, "image/png", asText(encodePng(picture))};
        if (r.target == "/avatar.jpg") return {200, "image/jpeg", asText(encodeJpeg(picture, 95))};
        if (r.target == "/garbage.png") return {200, "image/png", "not a picture"};
        if (r.target == "/echo") return {200, "text/plain", r.body};
        if (r.target == "/upload") {
            auto parts = parseMultipart(r.contentType, r.body);
            // Two form fields and one file make the three parts.
            return {200, "text/plain", parts.size() == 3 ? "Done" : "Bad"};
        }
        if (r.target == "/slow") {
            gate.wait();
            return {200, "text/plain", "late"};
        }
        // A mistyped address fails visibly with a 500 instead of passing as an empty success.
        return {500, "text/plain", "unexpected"};
    }};

    WebRequestTest() { WebClient::get().setFrameWait(0.02); }
    // Runs before the members are destroyed. A handler still waiting at the gate would otherwise
    // hold up the server's join for up to 20 seconds.
    ~WebRequestTest() override { gate.open(); }

    // Steps the engine until the request is done (bounded in engine time).
    void finish(const WebRequest& r) {
        // A failed ASSERT leaves only this helper, so the calling test continues with its own
        // checks.
        ASSERT_TRUE(engine.advanceUntil([&] { return r.isDone(); }, 30)) << r.url();
    }
};

TEST_F(WebRequestTest, OutcomesAreSortedIntoResultKinds) {
    // A reply with an error status keeps its body and reports the status line as the error. When
    // no connection was made there is no status, so the code is 0.
    struct Case {
        std::string url;
        RequestResult result;
        long code;
        std::string error;
        std::string body;
    } cases[] = {
        {server.url("/hello"), RequestResult::Success, 200, "", "hello"},
        {server.url("/missing"), RequestResult::ProtocolError, 404, "HTTP/1.1 404 Not Found",
         R"({"error":"no such page"})"},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/x", RequestResult::ConnectionError,
         0, "Couldn't connect to server", ""},
    };
    std::vector<WebRequest> requests;
    // All are sent before any is waited for, so the count below sees them together.
    for (const auto& c : cases) requests.push_back(WebRequest::get(c.url).send());
    EXPECT_EQ(WebClient::get().activeCount(), 3u) << "all three are in flight together";
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto& r = requests[i];
        finish(r);
        EXPECT_EQ(r.result(), cases[i].result) << cases[i].url;
        EXPECT_EQ(r.responseCode(), cases[i].code) << cases[i].url;
        EXPECT_EQ(r.error(), cases[i].error) << cases[i].url;
        EXPECT_EQ(r.text(), cases[i].body) << cases[i].url;
    }
    // The server sends "Content-Type", so this also shows that header names are matched without
    // regard to case.
    EXPECT_EQ(requests[1].responseHeader("content-type"), "application/json");
    EXPECT_EQ(WebClient::get().activeCount(), 0u);
}

TEST_F(WebRequestTest, FormPostSendsFieldsUrlEncodedInOrder) {
    // The second value holds the characters that form encoding itself uses (&, = and %) as well as
    // spaces, quotes and a non-ASCII letter. The last field is empty and must still be sent.
    auto r =
        WebRequest::postForm(server.url("/echo"),
                             {{"type", "getrank"}, {"name", "Zoë & \"co\" = 100%"}, {"empty", ""}})
            .send();
    finish(r);
    ASSERT_EQ(r.result(), RequestResult::Success);
    // The server records a request before answering it, so a finished request is already in the
    // list.
    auto got = server.received().back();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.contentType, "application/x-www-form-urlencoded");
    auto fields = parseForm(got.body);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"type", "getrank"}));
    EXPECT_EQ(fields[1].second, "Zoë & \"co\" = 100%");
    EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"empty", ""}));
}

TEST_F(WebRequestTest, MultipartUploadArrivesWhole) {
    std::vector<std::uint8_t> bytes(70000);
    // i * 7 alone repeats every 256 bytes; adding i / 256 shifts each block by one, so byte 0 is 0
    // and byte 256 is 1. A lost, doubled or swapped block therefore changes the data.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t((i * 7 + i / 256) & 0xFF);
    std::string device = "0123456789abcdef0123456789abcdef";
    auto r =
        WebRequest::postMultipart(server.url("/upload"), {{"game", "Game2"}, {"device", device}},
                                  {"fileUpload", device + ".jpg", "image/jpeg", bytes})
            .send();
    finish(r);
    ASSERT_EQ(r.result(), RequestResult::Success);
    // The server counted the parts itself; the checks below parse the recorded body again to
    // compare the content.
    EXPECT_EQ(r.text(), "Done");
    auto got = server.received().back();
    EXPECT_EQ(got.contentType.rfind("multipart/form-data; boundary=", 0), 0u) << got.contentType;
    auto parts = parseMultipart(got.contentType, got.body);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name, "game");
    EXPECT_EQ(parts[0].data, "Game2");
    EXPECT_EQ(parts[1].data, device);
    EXPECT_EQ(parts[2].name, "fileUpload");
    EXPECT_EQ(parts[2].fileName, device + ".jpg");
    EXPECT_EQ(parts[2].contentType, "image/jpeg");
    EXPECT_EQ(parts[2].data, asText(bytes));
}

TEST_F(WebRequestTest, TextureDownloadsDecodePngExactlyAndJpegClosely) {
    auto png = WebRequest::getTexture(server.url("/avatar.png")).send();
    auto jpg = WebRequest::getTexture(server.url("/avatar.jpg")).send();
    auto bad = WebRequest::getTexture(server.url("/garbage.png")).send();
    auto gone = WebRequest::getTexture(server.url("/missing")).send();
    // They share one server thread, which answers them one after another.
    for (auto* r : {&png, &jpg, &bad, &gone}) finish(*r);

    ASSERT_EQ(png.result(), RequestResult::Success) << png.error();
    EXPECT_EQ(png.picture(), picture);

    ASSERT_EQ(jpg.result(), RequestResult::Success) << jpg.error();
    ASSERT_EQ(jpg.picture().width, 32);
    ASSERT_EQ(jpg.picture().height, 24);
    int worst = 0;
    for (size_t i = 0; i < picture.rgba.size(); ++i) {
        // Every fourth byte is alpha. The source has 128 in half of the pixels, but the JPEG must
        // come back opaque.
        if (i % 4 == 3) {
            EXPECT_EQ(jpg.picture().rgba[i], 255) << "JPEG has no alpha";
            continue;
        }
        worst = std::max(worst, std::abs(int(jpg.picture().rgba[i]) - int(picture.rgba[i])));
    }
    // A loose bound: compression blurs the hard edges of the squares, yet mixing up a light square
    // (230) and a dark one (20) would be off by 210.
    EXPECT_LT(worst, 60);

    // The transfer itself worked, so the code stays 200 and only the decoding is reported as
    // failed.
    EXPECT_EQ(bad.result(), RequestResult::DataProcessingError);
    EXPECT_EQ(bad.error(), "Data Processing Error: not a PNG or JPEG picture");
    EXPECT_EQ(bad.responseCode(), 200);
    EXPECT_TRUE(bad.picture().empty());
    // The error status decides the result here, not the fact that the JSON body is no picture.
    EXPECT_EQ(gone.result(), RequestResult::ProtocolError);
}

TEST_F(WebRequestTest, LocalFilesLoadAsTextures) {
    testing_device::TempFolder folder;
    // The space in the name goes into the address unescaped, so this covers such paths as well.
    auto path = folder.path() / "picked avatar.png";
    {
        // The file is closed before the request is sent, so all of its bytes are on disk by then.
        auto bytes = encodePng(picture);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    auto r = WebRequest::getTexture("file://" + path.string()).send();
    finish(r);
    ASSERT_EQ(r.result(), RequestResult::Success) << r.error();
    EXPECT_EQ(r.picture(), picture);
    auto missing = WebRequest::getTexture("file://" + (folder.path() / "none.png").string()).send();
    finish(missing);
    // A missing file counts as a failed connection, as there is no HTTP status to report.
    EXPECT_EQ(missing.result(), RequestResult::ConnectionError);
}

TEST_F(WebRequestTest, AWaitingServerNeverBlocksAFrame) {
    // With no wait per frame, the frames must pass even though the answer is held back. The wait
    // is restored before finishing the request.
    WebClient::get().setFrameWait(0);
    auto r = WebRequest::get(server.url("/slow")).send();
    engine.advance(5);  // 300 frames pass while the server holds its answer
    EXPECT_FALSE(r.isDone());
    EXPECT_EQ(engine.time().frameCount, 300);
    gate.open();
    WebClient::get().setFrameWait(0.02);
    finish(r);
    EXPECT_EQ(r.text(), "late");
}

TEST_F(WebRequestTest, TimeoutAndAbortEndAsConnectionErrors) {
    auto timed = WebRequest::get(server.url("/slow")).setTimeout(0.2).send();
    finish(timed);
    EXPECT_EQ(timed.result(), RequestResult::ConnectionError);
    EXPECT_EQ(timed.error(), "Timeout was reached");

    // The server's only thread is still held at the gate by the first request, so this one cannot
    // be answered before it is aborted.
    auto aborted = WebRequest::get(server.url("/slow")).send();
    engine.step();
    aborted.abort();
    // Aborting takes effect at once, with no further step.
    EXPECT_TRUE(aborted.isDone());
    EXPECT_EQ(aborted.result(), RequestResult::ConnectionError);
    EXPECT_EQ(aborted.error(), "Request aborted");
    EXPECT_EQ(WebClient::get().activeCount(), 0u);
}

TEST_F(WebRequestTest, ARoutinePollsEveryTenthOfASecond) {
    // Sends a request from a routine and notes the game time when it was sent and when the routine
    // resumed. The times start at -1 because 0 is a valid game time.
    struct Fetcher : Component {
        std::string url, reply;
        double sentAt = -1, finishedAt = -1;
        void start() override { startRoutine(fetch()); }
        Routine fetch() {
            // The request lives in the routine's own frame, so it stays valid across the wait.
            auto req = WebRequest::get(url).send();
            sentAt = gameTime().time;
            co_await untilDone(req);
            reply = req.text();
            finishedAt = gameTime().time;
        }
    };
    engine.scenes().registerScene(0, "Net", [](Scene&) {});
    engine.scenes().loadScene(0);
    engine.step();
    auto& f = GameObject::create("fetcher").addComponent<Fetcher>();
    // Still in time, because start, which reads the address, does not run until the next step.
    f.url = server.url("/hello");
    ASSERT_TRUE(engine.advanceUntil([&] { return f.finishedAt >= 0; }, 30));
    EXPECT_EQ(f.reply, "hello");
    // Counts the tenths of a second between sending and resuming: 0.3 seconds gives 3. It must be
    // a whole number of at least 1, with 1e-6 allowed for rounding.
    double polls = (f.finishedAt - f.sentAt) / 0.1;
    EXPECT_GE(polls, 1 - 1e-6);
    EXPECT_NEAR(polls, std::round(polls), 1e-6) << "resumed at a poll, " << f.finishedAt;
}

// Does not use the fixture, because here the engine has to be destroyed before the server and the
// request handle.
TEST(WebRequest, RequestsInFlightEndWhenTheEngineShutsDown) {
    Gate gate;
    TestHttpServer server([&](const HttpRequest&) {
        gate.wait();
        return HttpResponse{};
    });
    // Declared outside the engine's block so that the result can be read after the engine is gone.
    WebRequest r;
    {
        Engine engine;
        r = WebRequest::get(server.url("/slow")).send();
        engine.step();
    }
    // Lets the handler return so that the server can join its thread. The request has already
    // ended by now, so the late answer does not change it.
    gate.open();
    EXPECT_TRUE(r.isDone());
    EXPECT_EQ(r.result(), RequestResult::ConnectionError);
    EXPECT_EQ(r.error(), "Request aborted");
}

}  // namespace
