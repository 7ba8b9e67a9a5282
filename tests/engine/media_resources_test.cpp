// Resources: sprites by path and by folder, eager or made on the first request.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/media/resources.h"

using namespace engine;

namespace {

// An empty name lets the resources name the sprite after the last part of its path, so "Fx/10"
// becomes "10". A name given here is kept, as "again" shows further down.
SpritePtr blank(std::string name = "") {
    auto s = Sprite::fromTexture(std::make_shared<Texture2D>(2, 2));
    s->name = std::move(name);
    return s;
}

std::vector<std::string> names(const std::vector<SpritePtr>& sprites) {
    std::vector<std::string> out;
    for (auto& s : sprites) out.push_back(s ? s->name : "<null>");
    return out;
}

struct ResourcesTest : ::testing::Test {
    // The engine must stay above res: members are initialised in declaration order, and
    // resources() is called while the fixture is being built.
    Engine engine;
    Resources& res = resources();
    int runs = 0;  // family factory runs

    // A lazy folder family "Fx/<n>" for the given names, counting its runs.
    void addFxFamily(std::vector<std::string> frames) {
        std::vector<std::string> paths;
        for (auto& f : frames) paths.push_back("Fx/" + f);
        // The paths are captured by value because the factory runs long after this function has
        // returned.
        res.addLazyFamily(paths, [this, paths] {
            ++runs;
            Resources::SpriteBatch batch;
            for (auto& p : paths) batch.emplace_back(p, blank());
            return batch;
        });
    }
};

}  // namespace

TEST_F(ResourcesTest, LazyPathsAreListedCountedAndLoadedInNaturalOrderLikeEagerOnes) {
    // Eager and lazy paths mixed in one folder: the folder reads the same either way.
    res.addSprite("Fx/1", blank());
    // Given out of order on purpose, so that the sorted results below cannot come from the order
    // of registration.
    addFxFamily({"10", "2", "0"});
    res.addLazySprite("Fx/Sub/3", [] { return blank(); });  // not directly in the folder
    EXPECT_EQ(res.spriteCount(), 5u);
    // Paths are listed in plain text order, which puts "10" before "2"; loadAll below sorts by
    // number instead.
    EXPECT_EQ(res.spritePaths(),
              (std::vector<std::string>{"Fx/0", "Fx/1", "Fx/10", "Fx/2", "Fx/Sub/3"}));
    // Three from the family and one single sprite are pending; the eager one makes up the total of
    // five.
    EXPECT_EQ(res.lazySpriteCount(), 4u);
    EXPECT_EQ(runs, 0) << "listing and counting make nothing";

    EXPECT_EQ(names(res.loadAll("Fx/")), (std::vector<std::string>{"0", "1", "2", "10"}));
    EXPECT_EQ(runs, 1) << "one run makes the whole family";
    // The subfolder's sprite is still pending, since loadAll takes only what lies directly in the
    // folder.
    EXPECT_EQ(res.lazySpriteCount(), 1u);
    EXPECT_EQ(res.sprite("Fx/Sub/3")->name, "3");
    EXPECT_EQ(res.lazySpriteCount(), 0u);
    EXPECT_EQ(res.spriteCount(), 5u);
}

TEST_F(ResourcesTest, AFamilyRunsOnceWhicheverPathIsAskedFirstAndSpritesStayTheSame) {
    addFxFamily({"0", "1", "2"});
    SpritePtr second = res.sprite("Fx/1");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "1");
    EXPECT_EQ(res.sprite("Fx/1"), second);
    EXPECT_TRUE(res.sprite("Fx/0"));
    // The folder holds 0, 1 and 2, so index 1 is the sprite already handed out: loading the folder
    // must not make new ones. The trailing slash is optional.
    EXPECT_EQ(res.loadAll("Fx")[1], second);
    EXPECT_EQ(runs, 1);
    // A path that was never registered gives null, even in a known folder.
    EXPECT_EQ(res.sprite("Fx/9"), nullptr);
}

TEST_F(ResourcesTest, ALaterRegistrationOfAPathWinsOverAPendingFactory) {
    addFxFamily({"0", "1"});
    SpritePtr mine = blank("mine");
    // Replaces only this path. The rest of the family stays pending, and asking for the replaced
    // path must not start the factory.
    res.addSprite("Fx/1", mine);
    EXPECT_EQ(res.sprite("Fx/1"), mine);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(res.sprite("Fx/0")->name, "0");
    EXPECT_EQ(res.sprite("Fx/1"), mine) << "the family's run leaves the newer sprite alone";
    // A lazy registration also replaces a sprite that has already been made.
    res.addLazySprite("Fx/0", [] { return blank("again"); });
    EXPECT_EQ(res.sprite("Fx/0")->name, "again");
}

TEST_F(ResourcesTest, AFactoryThatFallsShortIsLoggedAndItsMissingPathsDropped) {
    // Each factory fails to deliver "Bad/1" in a different way. The first also returns a path that
    // was never registered, which must be ignored.
    struct Case {
        const char* what;
        Resources::FamilyFactory factory;
        const char* logged;
    } cases[] = {
        {"returns fewer",
         [] {
             return Resources::SpriteBatch{{"Bad/0", blank()}, {"Bad/Extra", blank()}};
         },
         "did not make \"Bad/1\""},
        {"returns an empty sprite",
         [] {
             return Resources::SpriteBatch{{"Bad/0", blank()}, {"Bad/1", nullptr}};
         },
         "did not make \"Bad/1\""},
        {"throws", []() -> Resources::SpriteBatch { throw std::runtime_error("no surface"); },
         "failed: no surface"},
    };
    for (auto& c : cases) {
        LogCapture log;
        // A separate instance for each case keeps one factory's leftovers out of the next.
        Resources r{engine};
        r.addLazyFamily({"Bad/0", "Bad/1"}, c.factory);
        EXPECT_EQ(r.sprite("Bad/1"), nullptr) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        // When the factory delivered "Bad/0", that path alone remains; when it threw, both are
        // gone. The request above has already run it, so this lookup makes nothing new.
        EXPECT_EQ(r.spritePaths().size(), r.sprite("Bad/0") ? 1u : 0u) << c.what;
        EXPECT_EQ(r.sprite("Bad/Extra"), nullptr) << c.what << ": unregistered paths stay out";
        EXPECT_EQ(r.loadAll("Bad").size(), r.spriteCount()) << c.what;
    }
}

TEST_F(ResourcesTest, AFactoryAskingForItsOwnFamilyGetsNothingInsteadOfLooping) {
    LogCapture log;
    res.addLazyFamily({"Loop/0", "Loop/1"}, [this] {
        ++runs;
        // The family is already being made, so this inner request returns null and the factory
        // falls back to a blank sprite.
        SpritePtr other = res.sprite("Loop/1");
        return Resources::SpriteBatch{{"Loop/0", blank()}, {"Loop/1", other ? other : blank()}};
    });
    EXPECT_TRUE(res.sprite("Loop/0"));
    EXPECT_TRUE(res.sprite("Loop/1"));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(log.contains("asked for its own family"));
}

TEST_F(ResourcesTest, ALazyClipIsMadeOnceOnItsFirstRequestAndAnEmptyOneIsDropped) {
    LogCapture log;
    res.addLazyClip("Sounds/Tick", [this] {
        ++runs;
        return std::make_shared<AudioClip>();
    });
    res.addLazyClip("Sounds/None", [this]() -> AudioClipPtr {
        ++runs;
        return nullptr;
    });
    auto eager = std::make_shared<AudioClip>();
    res.addLazyClip("Sounds/Mine", [this] {
        ++runs;
        return std::make_shared<AudioClip>();
    });
    // Takes the place of the pending factory before anything has asked for the clip.
    res.addClip("Sounds/Mine", eager);
    EXPECT_EQ(runs, 0);

    AudioClipPtr tick = res.clip("Sounds/Tick");
    ASSERT_TRUE(tick);
    // A clip is named by its full path, unlike a sprite, which gets only the last part.
    EXPECT_EQ(tick->name, "Sounds/Tick");
    EXPECT_EQ(res.clip("Sounds/Tick"), tick);
    EXPECT_EQ(res.clip("Sounds/Mine"), eager) << "a later registration wins";
    EXPECT_EQ(res.clip("Sounds/None"), nullptr);
    EXPECT_EQ(res.clip("Sounds/None"), nullptr);
    // One run for Tick and one for None. Had the empty clip stayed registered, its second request
    // would make this 3.
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(log.contains("clip factory did not make \"Sounds/None\""));
}
