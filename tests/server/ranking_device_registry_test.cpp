// The device registry: trust on first use, refusals that change nothing, per-device limits.
#include <gtest/gtest.h>

#include <vector>

#include "sdk/db/http_call.h"
#include "server/ranking/device_registry.h"
#include "server/server.h"
#include "test_support.h"

namespace {

using ranking::DeviceRegistry;
using Verdict = ranking::DeviceRegistry::Verdict;

// Covers the registry that ties a device to the first secret it presents, first directly and then
// through the jackpot script of a running server. Registry opens it on a file in a temporary
// directory with a clock that reads `now`, so tests move time by hand and reopen the same file to
// act out a restart. admit() changes state as well as checking it: a call may bind a secret or use
// up allowance, so the order of calls within a test matters.
const std::string kSecretA = "0123456789abcdef0123456789abcdef";
const std::string kSecretB = "fedcba9876543210fedcba9876543210";

// The clock handed to the registry captures this object, so the fixture must outlive every
// registry it opens; the tests declare it first.
struct Registry {
    testsupport::TempDir dir;
    double now = 1000;
    std::shared_ptr<DeviceRegistry> open(double burst = 40, double perSecond = 10) {
        ranking::DeviceRegistryOptions o;
        o.file = dir.str() + "/jackpot.sqlite";
        o.burst = burst;
        o.perSecond = perSecond;
        o.clock = [this] { return now; };
        std::string error;
        auto r = DeviceRegistry::open(o, &error);
        EXPECT_TRUE(r) << error;
        return r;
    }
};

TEST(DeviceRegistry, TheFirstSecretBindsTheDeviceAndSurvivesARestart) {
    Registry fixture;
    {
        // The inner scope drops this registry before the second one opens the same file, so what
        // follows has to come from disk.
        auto r = fixture.open();
        EXPECT_EQ(r->admit("dev1", ""), Verdict::Admitted) << "no secret yet: nothing to bind";
        EXPECT_FALSE(r->isBound("dev1"));
        EXPECT_EQ(r->admit("dev1", kSecretA), Verdict::Admitted);
        EXPECT_TRUE(r->isBound("dev1"));
        EXPECT_EQ(r->admit("dev1", kSecretA), Verdict::Admitted);
        EXPECT_EQ(r->admit("dev1", kSecretB), Verdict::Refused);
        EXPECT_EQ(r->admit("dev1", ""), Verdict::Refused);
        EXPECT_EQ(r->admit("dev2", kSecretB), Verdict::Admitted) << "a secret may not be unique";
    }
    auto again = fixture.open();
    // dev1 and dev2. The refused calls for dev1 added nothing.
    EXPECT_EQ(again->boundCount(), 2u);
    // The wrong secret is tried first on purpose: a registry that had forgotten dev1 would bind it
    // to kSecretB here and fail the test.
    EXPECT_EQ(again->admit("dev1", kSecretB), Verdict::Refused);
    EXPECT_EQ(again->admit("dev1", kSecretA), Verdict::Admitted);
}

TEST(DeviceRegistry, MalformedIdentifiersAndSecretsAreRefusedWithoutBinding) {
    Registry fixture;
    auto r = fixture.open();
    // The last id needs its explicit length of 3, or the string would end at the NUL and become a
    // plain "a".
    for (const std::string& id :
         std::vector<std::string>{"", "../etc", "a/b", "a.b", "-rf", "x y", "a%2Fb",
                                  "'; DROP TABLE x", std::string(65, 'a'), std::string("a\0b", 3)})
        EXPECT_EQ(r->admit(id, kSecretA), Verdict::BadRequest) << id;
    // The second secret has the same 32 characters as a good one but ends in '!', so the character
    // is at fault and not the length.
    for (const std::string& secret : std::vector<std::string>{
             "short", "0123456789abcdef0123456789abcde!", std::string(129, 'a')})
        EXPECT_EQ(r->admit("dev1", secret), Verdict::BadRequest) << secret;
    EXPECT_EQ(r->boundCount(), 0u);
}

TEST(DeviceRegistry, EachDeviceIsMeteredOnItsOwnAndRefusedRequestsCostTheOwnerNothing) {
    Registry fixture;
    // The allowance starts at 3 and gains 2 a second: half a second gives back 1, and 60 seconds
    // would give 120 but stop at 3.
    auto r = fixture.open(/*burst=*/3, /*perSecond=*/2);
    // Uses the first of the three. The refused calls that follow must take none, so two more are
    // admitted before the limit.
    ASSERT_EQ(r->admit("dev1", kSecretA), Verdict::Admitted);
    // Someone else hammering dev1 without its secret does not use up dev1's allowance.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(r->admit("dev1", kSecretB), Verdict::Refused);
    EXPECT_EQ(r->admit("dev1", kSecretA), Verdict::Admitted);
    EXPECT_EQ(r->admit("dev1", kSecretA), Verdict::Admitted);
    EXPECT_EQ(r->admit("dev1", kSecretA), Verdict::Limited);
    EXPECT_EQ(r->admit("dev2", ""), Verdict::Admitted) << "another device has its own meter";
    fixture.now += 0.5;  // one request's worth comes back
    EXPECT_EQ(r->admit("dev1", kSecretA), Verdict::Admitted);
    EXPECT_EQ(r->admit("dev1", kSecretA), Verdict::Limited);
    fixture.now += 60;  // never more than the burst
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r->admit("dev1", kSecretA), Verdict::Admitted);
    EXPECT_EQ(r->admit("dev1", kSecretA), Verdict::Limited);
}

// The form is sent as given, so its values must not need percent-encoding.
sdk::detail::HttpReply post(server::Server& s, const std::string& path, const std::string& form) {
    sdk::detail::HttpCall call;
    call.method = "POST";
    call.url = s.url() + path;
    call.headers["Content-Type"] = "application/x-www-form-urlencoded";
    call.body = form;
    return sdk::detail::httpCall(call);
}

TEST(DeviceRegistry, TheJackpotRefusesAnotherDevicesPostWithoutItsSecretAndKeepsThePot) {
    testsupport::TempDir dir;
    server::ServeOptions o;
    o.dataDir = dir.str();
    o.jackpotStartAmount = 1000;
    std::string error;
    auto s = server::Server::start(o, &error);
    ASSERT_TRUE(s) << error;
    const std::string game = "/SLOTs/PHP/jackpot.php";
    // 1000 + 5 = 1005. This post also binds dev1 to kSecretA, without which the next one would be
    // that device's first secret and would be accepted.
    EXPECT_EQ(
        post(*s, game, "name=Game&add=5&isJackpot=False&deviceID=dev1&secret=" + kSecretA).body,
        "1005");
    // Except for the secret this is a complete winning claim, so the 403 comes from the device
    // check.
    auto stolen = post(*s, game,
                       "name=Game&add=0&isJackpot=True&claimId=0123456789abcdef0123456789abcdef"
                       "&deviceID=dev1&secret=" +
                           kSecretB);
    EXPECT_EQ(stolen.status, 403);
    auto bare = post(*s, game,
                     "name=Game&add=0&isJackpot=True&claimId=0123456789abcdef0123456789abcdef"
                     "&deviceID=dev1");
    EXPECT_EQ(bare.status, 403);
    // Adding 0 reads the pot without changing it.
    EXPECT_EQ(
        post(*s, game, "name=Game&add=0&isJackpot=False&deviceID=dev1&secret=" + kSecretA).body,
        "1005")
        << "the refused wins paid nothing out";
}

}  // namespace
