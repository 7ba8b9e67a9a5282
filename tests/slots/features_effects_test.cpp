// The wild show's one-in-five rule and flights, the coin burst's pace, and the coin drop.
#include <glm/geometric.hpp>

#include "engine/media/audio.h"
#include "engine/media/renderers.h"
#include "engine/tween/tween.h"
#include "features_scene.h"
#include "slots/features/coin_drop.h"
#include "slots/features/coin_fly.h"
#include "slots/features/fairy_controller.h"

using namespace engine;
using tarvolo::slots::CoinDrop;
using tarvolo::slots::CoinFly;
using tarvolo::slots::FairyController;

namespace {
// Drives the wild show, the coin burst and the coin drop on an engine whose clock moves only when
// a test advances it. The first fixture builds a fairy with two characters and a three-point path
// for each; its tests make requests and read the shared counter, the ready flags, the running
// tweens and the mixer's history. The second fixture builds a burst around a template coin, and
// its tests compare the spawn count with the time advanced. The coin drop test borrows that second
// fixture only for its engine. Expected numbers come from the durations set here, so a changed
// duration means new numbers in the tests.
struct WildShow : featuretest::FeatureScene {
    FairyController* fairy = nullptr;
    std::vector<GameObject*> characters;
    AudioClipPtr flightSound = std::make_shared<AudioClip>();

    WildShow() {
        flightSound->name = "fairy flight";
        auto& g = GameObject::create("Fairy");
        // The object stays inactive until its characters, paths, durations and sound are set, so
        // the controller first becomes active with complete lists.
        g.setActive(false);
        fairy = &g.addComponent<FairyController>();
        for (int c = 0; c < 2; ++c) {
            auto& character = GameObject::create("Character" + std::to_string(c), &g);
            character.transform().setPosition({50, 50, 0});  // away from home until a flight starts
            auto& path = GameObject::create("Path" + std::to_string(c), &g);
            const glm::vec3 points[] = {{-6, -2, 0}, {0, 3, 0}, {6, -2, 0}};
            // Character 1's path has the same shape one unit higher: its first point is (-6, -1,
            // 0), where character 0's is (-6, -2, 0).
            for (int p = 0; p < 3; ++p)
                GameObject::create("P" + std::to_string(p), &path)
                    .transform()
                    .setPosition(points[p] + glm::vec3(0, c, 0));
            fairy->animator.emplace_back(character);
            fairy->pointObj.emplace_back(path);
            characters.push_back(&character);
        }
        // These act as durations in seconds, one per character, not as units per second: a larger
        // value means a longer flight.
        fairy->speed = {2.f, 20.f};
        fairy->clipaction = {flightSound};
        g.setActive(true);
    }
    // A flight is a tween on the character's own object, so a finished flight reads as not flying.
    bool flying(int c) { return tween::isTweening(*characters[size_t(c)]); }
    // Counts by clip name over the mixer's history, so other clips played in the scene leave the
    // result alone.
    int flightSounds() {
        int n = 0;
        for (auto& p : engine.service<AudioMixer>().history()) n += p.clip == "fairy flight";
        return n;
    }
};
}  // namespace

TEST_F(WildShow, FirstRequestFliesThenEveryFifthWhenTheCharacterIsFree) {
    struct Request {
        int character;
        bool flies;
    };
    // Character 0 flies 2 s, character 1 flies 20 s; requests come 3 s apart.
    const std::vector<Request> requests = {
        {0, true},
        {0, false},
        {0, false},
        {0, false},
        {0, false},  // one flight in five requests
        {0, true},   // the sixth plays again
        {1, false},
        {1, false},
        {1, false},
        {1, false},
        {1, true},  // flying 20 s from here
        {0, false},
        {0, false},
        {0, false},
        {0, false},
        {1, false},  // its turn, but character 1 is still in the air: counted, not
                     // played
        {0, false},
        {0, false},
        {0, false},
        {0, false},
        {0, true},
    };
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto& r = requests[i];
        // Taken before the request, because a character still in the air would look the same as
        // one that has just started.
        const bool before = flying(r.character);
        fairy->WildShow(r.character);
        engine.step();
        const bool started = !before && flying(r.character);
        EXPECT_EQ(started, r.flies) << "request " << i;
        // Three seconds outlast character 0's flight but not character 1's: the latter starts at
        // request 10 and is still up at request 15, about 15 s later.
        engine.advance(3);
    }
    // The counter starts at -1, moves with each request for either character and wraps at five.
    // The twenty-first request brings it to 20 mod 5 = 0, and the skipped turn at request 15
    // counted as well.
    EXPECT_EQ(fairy->wildCount, 0);
}

TEST_F(WildShow, FlightFollowsThePathReturnsHomeAndSoundsAfterThreeSeconds) {
    fairy->WildShow(0);
    EXPECT_FALSE(fairy->wild1Ready);
    EXPECT_TRUE(fairy->wild2Ready);
    // Half of the 2 s flight, hence near the middle point; the tolerance leaves room for the curve
    // and the pace.
    engine.advance(1.0);
    const glm::vec3 mid = characters[0]->transform().position();
    EXPECT_NEAR(glm::length(mid - glm::vec3(0, 3, 0)), 0, 1.5);  // about the path's middle point
    // At 2.05 s the flight is just over. The character began at (50, 50, 0), so standing on point
    // 0 shows that it was moved there.
    engine.advance(1.05);
    EXPECT_TRUE(fairy->wild1Ready);
    EXPECT_EQ(characters[0]->transform().position(), glm::vec3(-6, -2, 0));  // home is path point 0
    EXPECT_EQ(flightSounds(), 0);
    engine.advance(1.0);
    EXPECT_EQ(flightSounds(), 1);
}

TEST_F(WildShow, MoveOutFliesCharacterOneOnlyWhenAskedAndTheWheelReachesIt) {
    // With false the request is not even counted: the counter keeps its starting value of -1.
    fairy->WirzadMoveOut(false);
    EXPECT_EQ(fairy->wildCount, -1);
    ASSERT_EQ(tarvolo::FairyControllerBase::current.get(), fairy);
    tarvolo::FairyControllerBase::current->WirzadMoveOut(true);  // as the prize wheel does
    EXPECT_EQ(fairy->wildCount, 0);
    EXPECT_FALSE(fairy->wild2Ready);
    // Neither call is a wild request, so the counter must stay where the flight left it.
    fairy->ChangeStateAtk();
    fairy->WirzadCastSpell();
    EXPECT_EQ(fairy->wildCount, 0);
    destroy(fairy->gameObject());
    // Destruction takes effect during the step, after which both the base class's reference and
    // the static Instance must have let go of the controller.
    engine.step();
    EXPECT_FALSE(tarvolo::FairyControllerBase::current.isValid());
    EXPECT_EQ(FairyController::Instance, nullptr);
}

namespace {
struct CoinBurst : featuretest::FeatureScene {
    CoinFly* coins = nullptr;
    GameObject* burst = nullptr;
    CoinBurst() {
        burst = &GameObject::createUI("CoinBurst");
        auto& coin = GameObject::createUI("Coin", burst);
        // The template is a child of the burst and stays inactive; the flying coins are its
        // siblings.
        coin.setActive(false);
        coins = &burst->addComponent<CoinFly>();
        coins->objFly = Ref<GameObject>(coin);
        coins->startPos = {-100, 300, 0};
        coins->endPos = {150, -320, 0};
        coins->scale = {0.5f, 0.5f, 1};
    }
    // Takes off one for the template, so 0 means that no spawned coin is left.
    int flying() { return burst->childCount() - 1; }
};
}  // namespace

TEST_F(CoinBurst, ThreeSecondBurstSpawnsTwentyCoinsASecondThatVanishOnArrival) {
    coins->RunAnim(3);
    // The first coin appears within the call itself, before time moves, which is the extra 1 in
    // the later counts.
    EXPECT_EQ(coins->spawned(), 1);
    const auto& first = burst->child(1).transform();
    // A coin starts up to 10 units off startPos on each axis; the small remainder allows for float
    // rounding.
    EXPECT_NEAR(first.localPosition().x, -100, 10.0001);
    EXPECT_NEAR(first.localPosition().y, 300, 10.0001);
    EXPECT_EQ(first.localScale(), glm::vec3(0.5f, 0.5f, 1));
    engine.advance(1.0);
    EXPECT_NEAR(coins->spawned(), 21, 1);
    engine.advance(2.5);
    // At 3.5 s the burst is over: 1 + 3 × 20 = 61 coins, give or take one for frame timing.
    EXPECT_NEAR(coins->spawned(), 61, 1);
    const long long total = coins->spawned();
    engine.advance(1.0);
    EXPECT_EQ(coins->spawned(), total);  // the chain has ended
    engine.advance(0.6);                 // the slowest coin flies inTime × 0.5 s
    EXPECT_EQ(flying(), 0);
}

TEST_F(CoinBurst, ASecondBurstResetsTheSharedClockAndBothChainsRunOn) {
    coins->RunAnim(3);
    engine.advance(2.0);
    const long long early = coins->spawned();
    coins->RunAnim(3);
    // The clock went back to zero and has taken in at most the new first coin's share of 1/20 s =
    // 0.05.
    EXPECT_LT(coins->counttime, 0.06f);
    engine.advance(0.5);
    // Two chains now spawn forty coins a second, each adding to the same clock,
    // so the reset clock passes 3 s after sixty more coins, in 1.5 s.
    EXPECT_NEAR(coins->spawned() - early, 1 + 10 + 10, 2);
    engine.advance(1.5);
    EXPECT_NEAR(coins->spawned(), early + 61, 2);
    // Two seconds after the second call the clock has passed 3 s for both chains, so the total
    // must now stand still.
    const long long total = coins->spawned();
    engine.advance(0.5);
    EXPECT_EQ(coins->spawned(), total);
}

TEST_F(CoinBurst, CoinDropShowsForItsTimeThenStops) {
    auto& g = GameObject::create("CoinDrop");
    auto& sr = g.addComponent<SpriteRenderer>();
    auto& anim = g.addComponent<Animator>();
    auto& caption = GameObject::createUI("Caption");
    auto& drop = g.addComponent<CoinDrop>();
    drop.fxTitleObject = Ref<GameObject>(caption);
    drop.delayTime = 1.5f;
    engine.step();  // start(): finds its parts and hides the caption
    EXPECT_FALSE(caption.activeSelf());
    // Switched off by hand, so that finding it enabled afterwards proves ShowMotion turned it on.
    sr.setEnabled(false);
    drop.ShowMotion();
    EXPECT_TRUE(sr.enabled());
    EXPECT_EQ(anim.currentState(), "CoinDrop");
    EXPECT_TRUE(caption.activeSelf());
    engine.advance(1.4);
    EXPECT_TRUE(caption.activeSelf());
    // Now 1.6 s have passed, just beyond the 1.5 s delay; the check before it was at 1.4 s.
    engine.advance(0.2);
    EXPECT_FALSE(sr.enabled());
    EXPECT_EQ(anim.currentState(), "Stop");
    EXPECT_FALSE(caption.activeSelf());
}
