// The risk card game: what each guess wins, the money of whole games, the
// collect button during a draw, and the row of the last five cards.
#include <vector>

#include "engine/tween/tween.h"
#include "features_scene.h"
#include "slots/features/poker_controller.h"

using namespace engine;
using tarvolo::slots::Poker;
using tarvolo::slots::PokerController;
using tarvolo::slots::PokerType;

namespace {
// Plays the risk card game with a known next card and checks stakes, balance and panel state after
// each draw. The fixture builds the deck, five landing slots and a card template inside the risk
// panel, then activates the controller and steps once so that it can start. A test puts a win into
// the machine, bets, and advances the clock by a whole draw before it reads the judged stake. The
// machine's balance and last win are shared between game and slot, so collecting shows up in both.
constexpr double kDraw = 2.0;  // four moves of 0.5 s

struct RiskGame : featuretest::FeatureScene {
    PokerController* poker = nullptr;
    GameObject* startPos = nullptr;
    GameObject* endPos = nullptr;

    RiskGame() {
        // Stands in for the card folder and must be filled before the controller becomes active,
        // since the faces are loaded from here.
        resources().addSprite("Cards/FaceDown", sprite("FaceDown"));
        resources().addSprite("Cards/Hearts_A", sprite("Hearts_A"));
        resources().addSprite("Cards/Spade_K", sprite("Spade_K"));
        auto& panel = *riskPanel;
        startPos = &GameObject::createUI("Deck", &panel);
        startPos->transform().setAnchoredPosition({-180, 250});
        endPos = &GameObject::createUI("Row", &panel);
        // The row's scale is also the size a landed card must end up with, as the row test checks.
        endPos->transform().setLocalScale({0.6f, 0.6f, 1});
        // Slots run from left to right at x = -160, -80, 0, 80 and 160, so slot four is the
        // rightmost.
        for (int i = 0; i < 5; ++i)
            GameObject::createUI("Slot" + std::to_string(i), endPos)
                .transform()
                .setAnchoredPosition({-160.f + 80.f * i, -250});
        auto& templ = GameObject::createUI("Card", &panel);
        templ.setActive(false);
        auto& item = templ.addComponent<tarvolo::slots::ItemPoker>();
        item.image = Ref<Image>(templ.addComponent<Image>());

        auto& game = GameObject::createUI("Poker", &panel);
        // Kept inactive until its references and sounds are set, so the controller does not come
        // to life half wired.
        game.setActive(false);
        poker = &game.addComponent<PokerController>();
        poker->startPos = Ref<GameObject>(*startPos);
        poker->endPos = Ref<GameObject>(*endPos);
        poker->itemPoker = Ref<GameObject>(templ);
        poker->audioClips = {std::make_shared<AudioClip>(), std::make_shared<AudioClip>()};
        game.setActive(true);
        engine.step();  // start(): the landing slots
    }
    // The next card drawn is of this suit (a one-card deck makes the draw certain).
    void nextCard(PokerType suit) { poker->pokers = {Poker{suit, sprite("face")}}; }
    // Advances through the whole draw, so the card has been judged by the time this returns.
    void play(const std::string& guess, PokerType suit) {
        nextCard(suit);
        poker->BetPoker(guess);
        engine.advance(kDraw);
    }
};
}  // namespace

// The result is a factor for the stake: 0 is a lost guess, while -1 marks a text that is no guess
// at all. Matching is case-sensitive, so "Red" gives -1.
TEST(RiskPayout, ColourPaysTwiceSuitFourTimesAndOtherTextsJudgeNothing) {
    using P = PokerType;
    struct Case {
        const char* guess;
        int diamonds, hearts, spade, clubs;
    };
    const Case cases[] = {
        {"red", 2, 2, 0, 0},     {"black", 0, 0, 2, 2}, {"diamonds", 4, 0, 0, 0},
        {"hearts", 0, 4, 0, 0},  {"spade", 0, 0, 4, 0}, {"clubs", 0, 0, 0, 4},
        {"Red", -1, -1, -1, -1}, {"", -1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PokerController::Payout(c.guess, P::Diamonds), c.diamonds) << c.guess;
        EXPECT_EQ(PokerController::Payout(c.guess, P::Hearts), c.hearts) << c.guess;
        EXPECT_EQ(PokerController::Payout(c.guess, P::Spade), c.spade) << c.guess;
        EXPECT_EQ(PokerController::Payout(c.guess, P::Clubs), c.clubs) << c.guess;
    }
}

TEST_F(RiskGame, CardFacesComeFromTheFolderAndTheLastSuitNamedWins) {
    const std::pair<const char*, PokerType> names[] = {
        {"Hearts_A", PokerType::Hearts},     {"Clubs_10", PokerType::Clubs},
        {"Diamonds_Q", PokerType::Diamonds}, {"Joker", PokerType::Diamonds},
        {"Hearts_Spade", PokerType::Spade},  {"Spade_Diamonds", PokerType::Spade},
    };
    // Joker gives Diamonds, the result for a name without a suit. Spade_Diamonds stays Spade, so a
    // later Diamonds does not displace another suit.
    for (auto [name, type] : names) EXPECT_EQ(PokerController::TypeFromName(name), type) << name;
    // The fixture's folder: one back, two faces.
    auto& g = GameObject::create("Fresh");
    g.setActive(false);
    auto& loaded = g.addComponent<PokerController>();
    g.setActive(true);
    ASSERT_TRUE(loaded.faceDown);
    EXPECT_EQ(loaded.faceDown->name, "FaceDown");
    // The card back goes to faceDown and stays out of the deck, so it can't be drawn; three
    // sprites leave two cards.
    ASSERT_EQ(loaded.pokers.size(), 2u);
    EXPECT_EQ(loaded.pokers[0].pokerType, PokerType::Hearts);
    EXPECT_EQ(loaded.pokers[1].pokerType, PokerType::Spade);
}

TEST_F(RiskGame, MoneyOfWholeGamesFromASlotWinOf100) {
    using P = PokerType;
    struct Draw {
        const char* guess;
        P card;
        double stakeAfter;  // the stake once judged (0 once the game has collected)
    };
    struct Case {
        const char* name;
        std::vector<Draw> draws;
        double moneyChange;
        double shownWin;
    };
    // Factors multiply the running stake: a suit guessed twice makes 100 × 4 × 4 = 1600, six
    // colours make 100 × 2^6 = 6400. Collecting adds the whole stake to the balance, while a wrong
    // guess costs the original 100 however far the stake had grown.
    const Case cases[] = {
        {"red on a heart", {{"red", P::Hearts, 200}}, 200, 200},
        {"spade then clubs", {{"spade", P::Spade, 400}, {"clubs", P::Clubs, 1600}}, 1600, 1600},
        {"two right then wrong",
         {{"red", P::Diamonds, 200}, {"black", P::Clubs, 400}, {"red", P::Spade, 0}},
         -100,
         0},
        {"wrong at once", {{"diamonds", P::Hearts, 0}}, -100, 0},
        {"six colours collect by themselves",
         {{"red", P::Hearts, 200},
          {"black", P::Spade, 400},
          {"red", P::Diamonds, 800},
          {"black", P::Clubs, 1600},
          {"red", P::Hearts, 3200},
          {"black", P::Spade, 0}},
         6400,
         6400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one machine, so balance and win are set anew each time; the win must be
        // in place before the game opens, as the stake starts from it.
        machine->money = 1000;
        machine->lastWin = 100;
        machine->OpenRisk();
        ASSERT_TRUE(machine->inRisk);
        for (const auto& d : c.draws) {
            play(d.guess, d.card);
            EXPECT_DOUBLE_EQ(poker->lastWin, d.stakeAfter);
        }
        // The sixth right guess has already collected, so Close is called only where the game is
        // still open. A second collect would blur what the case measures.
        if (machine->inRisk) poker->Close();
        EXPECT_DOUBLE_EQ(machine->money, 1000 + c.moneyChange);
        EXPECT_DOUBLE_EQ(machine->lastWin, c.shownWin);
        EXPECT_EQ(poker->riskTimes, 0);
        EXPECT_FALSE(machine->inRisk);
        EXPECT_FALSE(riskBackground->activeSelf());
        // Only the latest trigger counts here, because the animators keep recording through all
        // the cases.
        EXPECT_EQ(fired(*riskPanel).back(), "Hide");
        EXPECT_EQ(fired(*mainGame).back(), "Show");
    }
}

TEST_F(RiskGame, CollectAndGuessesDuringADrawWaitForItsJudgment) {
    machine->lastWin = 100;
    machine->OpenRisk();
    nextCard(PokerType::Hearts);
    poker->BetPoker("red");
    // Halfway through the 2 s draw, when the card is not yet judged.
    engine.advance(1.0);
    poker->Close();            // ignored: the card is still turning
    poker->BetPoker("black");  // ignored too
    EXPECT_TRUE(machine->inRisk);
    EXPECT_EQ(poker->typeBet, "red");
    // Still one draw and still the first guess: the second bet neither replaced the text nor
    // raised the count.
    EXPECT_EQ(poker->riskTimes, 1);
    EXPECT_DOUBLE_EQ(machine->money, 1000);
    engine.advance(1.0);
    EXPECT_FALSE(poker->isDrawing());
    EXPECT_DOUBLE_EQ(poker->lastWin, 200);
    EXPECT_TRUE(machine->inRisk);  // the ignored collect did not come back
    poker->Close();
    // The stake of 200 is added once, by this later Close.
    EXPECT_DOUBLE_EQ(machine->money, 1200);
    EXPECT_FALSE(machine->inRisk);
}

TEST_F(RiskGame, CollectBeforeAnyDrawAddsNothingAndShowsZero) {
    machine->lastWin = 100;
    machine->OpenRisk();
    poker->Close();
    // Closing without a draw is no collect: the balance keeps its 1000, and the 100 is not added
    // to it again.
    EXPECT_DOUBLE_EQ(machine->money, 1000);
    EXPECT_DOUBLE_EQ(machine->lastWin, 0);
    EXPECT_FALSE(machine->inRisk);
}

TEST_F(RiskGame, RowKeepsTheLastFiveCardsNewestInSlotFour) {
    machine->lastWin = 100;
    // Refs let the test see that the two oldest cards are really destroyed, not just dropped from
    // the list.
    std::vector<Ref<GameObject>> drawn;
    for (int i = 0; i < 7; ++i) {  // the sixth collects; the seventh opens a new game
        // The panel was never opened through OpenRisk; the bet itself takes the win of 100 as its
        // stake.
        play("red", PokerType::Hearts);
        drawn.push_back(poker->cards.back());
        EXPECT_LE(poker->cards.size(), 5u);
    }
    engine.advance(1.0);  // the shifts and the delayed removals are over
    ASSERT_EQ(poker->cards.size(), 5u);
    EXPECT_EQ(startPos->childCount(), 5);
    EXPECT_FALSE(drawn[0].isValid());
    EXPECT_FALSE(drawn[1].isValid());
    for (size_t i = 0; i < 5; ++i) {
        // Seven draws and five places: cards 0 and 1 are gone, so place 0 holds draw 2 and place 4
        // holds draw 6.
        EXPECT_EQ(poker->cards[i], drawn[i + 2]);
        const glm::vec3 at = poker->cards[i]->transform().position();
        const glm::vec3 slot = poker->points[i]->transform().position();
        EXPECT_NEAR(at.x, slot.x, 1e-3) << i;
        EXPECT_NEAR(at.y, slot.y, 1e-3) << i;
        EXPECT_NEAR(poker->cards[i]->transform().localScale().x, 0.6f, 1e-5);
    }
    // The count went back to zero at the sixth card's collect, so the seventh is the first draw of
    // a new game.
    EXPECT_EQ(poker->riskTimes, 1);
    EXPECT_DOUBLE_EQ(poker->lastWin, 6400 * 2);  // the new game starts from the collected stake
}
