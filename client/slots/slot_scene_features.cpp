// The feature panels of the slot screen: the chest pick game, the risk card
// game with its card row, the wild-show fairy, the coin burst and the level.
#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/device/culture.h"
#include "engine/media/animator.h"
#include "engine/media/resources.h"
#include "fx/gif_image.h"
#include "slots/features/bonus_controller.h"
#include "slots/features/coin_fly.h"
#include "slots/features/experience.h"
#include "slots/features/fairy_controller.h"
#include "slots/features/poker_controller.h"
#include "slots/slot_machine.h"
#include "slots/slot_scene_parts.h"

namespace tarvolo::slots {

using engine::Color;
using engine::GameObject;
using engine::Ref;

namespace {

const Color kGold = Color::rgba8(255, 210, 70);
const Color kBackdrop = Color::rgba8(14, 6, 30, 242);
const Color kCardFill = Color::rgba8(32, 24, 70);
// White on the deep ribbon art.
const Color kRibbonText = Color::white();

GameObject& at(std::string name, GameObject* parent, float x, float y, float w, float h) {
    return ui::node(std::move(name), parent, x - 240, y - 400, w, h);
}

// The risk panel's stake: what collecting now would pay.
class RiskStake : public engine::Component {
  public:
    Ref<engine::Text> label;
    Ref<PokerController> poker;
    double shownStake = 0;  // the last stake shown, for the notice of a lost game
    void update() override {
        auto* l = label.get();
        if (!l || !SlotMachine::Instance) return;
        // Until a guess has won, the stake is the slot's win; after, what the
        // risk game holds. A card being drawn leaves the stake as it was.
        double stake = SlotMachine::Instance->lastWin;
        if (auto* p = poker.get(); p && p->riskTimes > 0 && p->lastWin > 0) stake = p->lastWin;
        if (stake > 0) shownStake = stake;
        l->text = "STAKE: " + engine::Culture::current().format(stake, "#,##0");
    }
};

// The table's line between draws: what to do before the first guess, and after
// a right guess what it won, so the empty table never leaves the player guessing.
class RiskVerdict : public engine::Component {
  public:
    Ref<PokerController> poker;
    Ref<GameObject> prompt;
    Ref<GameObject> right;
    Ref<engine::Text> rightText;
    // The guesses and COLLECT: a card being drawn ignores them, so they show it.
    std::vector<Ref<engine::Button>> choices;
    void lateUpdate() override {
        auto* p = poker.get();
        if (!p) return;
        for (auto& c : choices)
            if (auto* b = c.get()) b->setInteractable(!p->isDrawing());
        const bool won = !p->isDrawing() && p->riskTimes > 0 && p->lastWin > 0;
        const bool fresh = !p->isDrawing() && p->riskTimes == 0;
        if (won)
            if (auto* t = rightText.get())
                t->text = p->typeBet == "red" || p->typeBet == "black" ? "RIGHT! x2" : "RIGHT! x4";
        if (auto* g = right.get()) g->setActive(won);
        if (auto* g = prompt.get()) g->setActive(fresh);
    }
};

// Tells the player a risk game was lost: the lost guess closes the panel at
// once, so a short notice on the slot screen says what happened.
class RiskLossNotice : public engine::Component {
  public:
    Ref<PokerController> poker;
    Ref<RiskStake> stake;
    Ref<GameObject> panelContent;
    Ref<GameObject> notice;
    Ref<engine::Text> message;
    static constexpr double kSeconds = 2.5;

    void lateUpdate() override {
        auto* p = poker.get();
        auto* content = panelContent.get();
        if (!p || !content) return;
        const bool drawing = p->isDrawing();
        // A draw that ended with the panel closed and nothing won is a loss.
        if (wasDrawing_ && !drawing && !content->activeSelf() && SlotMachine::Instance &&
            SlotMachine::Instance->lastWin <= 0) {
            double lost = 0;
            if (auto* st = stake.get()) lost = st->shownStake;
            if (auto* t = message.get())
                t->text = "NO LUCK!\nThe stake of " +
                          engine::Culture::current().format(lost, "#,##0") + " is lost.";
            if (auto* n = notice.get()) n->setActive(true);
            left_ = kSeconds;
        }
        wasDrawing_ = drawing;
        if (left_ > 0) {
            left_ -= engine::gameTime().deltaTime;
            if (left_ <= 0)
                if (auto* n = notice.get()) n->setActive(false);
        }
    }

  private:
    bool wasDrawing_ = false;
    double left_ = 0;
};

// The chest game's last line: what the game paid once it has ended, so the
// panel does not close on an empty chest without a word.
class ChestResult : public engine::Component {
  public:
    Ref<BonusController> bonus;
    Ref<engine::Text> label;
    void lateUpdate() override {
        auto* b = bonus.get();
        auto* l = label.get();
        if (!b || !l) return;
        const std::string won = engine::Culture::current().format(b->totalBonus, "#,##0");
        if (b->count < 0)
            l->text = b->totalBonus > 0 ? "EMPTY! You won " + won + " coins in all."
                                        : "EMPTY! No coins this time.";
        else if (b->count == 0 && b->totalBonus > 0)
            l->text = "ALL OPENED! You won " + won + " coins.";
        else
            l->text.clear();
    }
};

void buildChests(FeatureSlots& s) {
    GameObject& content = *s.chestContent;
    ui::image(content, "", kBackdrop).cornerRadius = 0;
    GameObject& card = at("Card", &content, 240, 420, 440, 520);
    ui::image(card, "UI/Dialog");
    // On the dialog's ribbon.
    ui::text(ui::node("Title", &card, 0, 226, 280, 44), "PICK A CHEST", 26, kRibbonText,
             engine::TextAnchor::MiddleCenter, true);
    ui::text(ui::node("Hint", &card, 0, 175, 380, 30),
             "Every chest holds coins... until one is empty!", 15, Color::rgba8(90, 50, 130));
    GameObject& grid = ui::node("Chests", &card, 0, -20, 400, 320);
    GameObject* first = nullptr;
    for (int i = 0; i < 6; ++i) {
        float x = -130 + (i % 3) * 130.f, y = 70 - (i / 3) * 150.f;
        GameObject& chest = ui::node(fmt::format("Chest{}", i), &grid, x, y, 120, 120);
        ui::image(chest, "", Color::clear());
        chest.addComponent<engine::Button>();
        GameObject& closed = ui::fill("Closed", &chest);
        ui::image(closed, "Chest/Closed");
        GameObject& opened = ui::fill("Opened", &chest);
        ui::image(opened, "Chest/Have/0");
        auto& gif = opened.addComponent<fx::GifImage>();
        gif.timeWait = 0.08f;
        GameObject& prize = ui::node("Prize", &opened, 0, -50, 130, 30);
        ui::text(prize, "", 18, kGold, engine::TextAnchor::MiddleCenter, true);
        prize.addComponent<engine::Outline>();
        ui::image(ui::node("Empty", &opened, 0, 0, 56, 56), "Chest/EmptyMark");
        opened.setActive(false);
        if (!first) first = &chest;
    }
    auto& result = ui::text(ui::node("Result", &card, 0, -212, 400, 36), "", 20,
                            Color::rgba8(62, 34, 112), engine::TextAnchor::MiddleCenter, true);
    auto& bonus = s.chestPanel->addComponent<BonusController>();
    auto& resultView = content.addComponent<ChestResult>();
    resultView.bonus = bonus;
    resultView.label = result;
    bonus.itemBonus = *first;
    bonus.clipTreasure = {engine::resources().clip("Sounds/ChestOpen"),
                          engine::resources().clip("Sounds/ChestEmpty")};
    Ref<BonusController> b(bonus);
    auto& anim = ui::toggle(*s.chestPanel, content, "Show", "Hide");
    anim.onTrigger("Show", [c = Ref<GameObject>(content), b](engine::Animator&) {
        if (auto* o = c.get()) o->setActive(true);
        if (auto* bc = b.get()) bc->UpdateData();
    });
}

void buildRisk(FeatureSlots& s) {
    GameObject& content = *s.riskContent;
    GameObject& card = at("Card", &content, 240, 410, 460, 640);
    // The risk backdrop under the panel holds the taps back from the slot screen.
    auto& fill = ui::image(card, "", kCardFill);
    fill.cornerRadius = 30;
    fill.raycastTarget = false;
    ui::image(ui::fill("Frame", &card), "UI/PanelDark").raycastTarget = false;
    ui::text(ui::node("Title", &card, 0, 290, 400, 44), "RISK GAME", 30, kGold,
             engine::TextAnchor::MiddleCenter, true);
    ui::text(ui::node("Hint", &card, 0, 255, 420, 26),
             "Colour doubles the win, suit quadruples it.", 15, Color::white());
    GameObject& stake = ui::node("Stake", &card, 0, 222, 300, 32);
    auto& stakeText =
        ui::text(stake, "STAKE: 0", 20, Color::white(), engine::TextAnchor::MiddleCenter, true);
    auto& stakeLabel = stake.addComponent<RiskStake>();
    stakeLabel.label = stakeText;

    // The drawn card turns over on the table, left of the deck, and lands in the row of the
    // last five cards below; the row's plate shows its five places while they are empty.
    constexpr float kTableX = -60, kTableY = 95;
    GameObject& rowPlate = ui::node("RowPlate", &card, 0, -70, 430, 96);
    auto& plateImage = ui::image(rowPlate, "", Color::rgba8(16, 10, 40));
    plateImage.cornerRadius = 16;
    plateImage.raycastTarget = false;
    for (int i = 0; i < 5; ++i) {
        auto& place =
            ui::image(ui::node(fmt::format("Place{}", i), &rowPlate, -160 + i * 80.f, 0, 60, 84),
                      "", Color::rgba8(255, 255, 255, 24));
        place.cornerRadius = 8;
        place.raycastTarget = false;
    }
    GameObject& verdict = ui::node("Verdict", &card, kTableX, kTableY, 240, 160);
    GameObject& prompt = ui::node("Prompt", &verdict, 0, 0, 240, 90);
    ui::text(ui::node("Text", &prompt, 0, 14, 240, 40), "GUESS THE CARD", 26, kGold,
             engine::TextAnchor::MiddleCenter, true);
    ui::text(ui::node("Sub", &prompt, 0, -22, 240, 26), "Pick a colour or a suit", 16,
             Color::white());
    GameObject& right = ui::node("Right", &verdict, 0, 0, 240, 110);
    auto& rightText = ui::text(ui::node("Text", &right, 0, 18, 240, 50), "RIGHT! x2", 36,
                               Color::rgba8(120, 235, 120), engine::TextAnchor::MiddleCenter, true);
    ui::text(ui::node("Sub", &right, 0, -26, 240, 26), "Collect, or guess again", 16,
             Color::white());
    right.setActive(false);

    GameObject& table = ui::node("Table", &card, kTableX, kTableY, 10, 10);
    GameObject& deck = ui::node("Deck", &card, 140, kTableY, 120, 168);
    ui::image(deck, "Cards/FaceDown");
    GameObject& row = ui::node("Row", &card, 0, -70, 400, 90);
    row.transform().setLocalScale({0.5f, 0.5f, 1});
    for (int i = 0; i < 5; ++i)
        ui::node(fmt::format("Slot{}", i), &row, -320 + i * 160.f, 0, 10, 10);
    GameObject& templates = ui::node("Templates", &card, 0, 0, 1, 1);
    GameObject& cardTemplate = ui::node("Card", &templates, 0, 0, 120, 168);
    auto& cardImage = ui::image(cardTemplate, "Cards/FaceDown");
    templates.setActive(false);

    struct Guess {
        const char* text;
        const char* label;
        const char* sprite;
        float x, y;
    };
    const Guess guesses[] = {{"red", "RED x2", "UI/Button/Red", -110, -150},
                             {"black", "BLACK x2", "UI/Button/Gray", 110, -150},
                             {"diamonds", "\u2666 x4", "UI/Button/Red", -165, -215},
                             {"hearts", "\u2665 x4", "UI/Button/Red", -55, -215},
                             {"spade", "\u2660 x4", "UI/Button/Gray", 55, -215},
                             {"clubs", "\u2663 x4", "UI/Button/Gray", 165, -215}};
    auto& poker = table.addComponent<PokerController>();
    poker.startPos = deck;
    poker.endPos = row;
    auto& item = cardTemplate.addComponent<ItemPoker>();
    item.image = cardImage;
    poker.itemPoker = cardTemplate;
    poker.audioClips = {engine::resources().clip("Sounds/WinJingle"),
                        engine::resources().clip("Sounds/Lose")};
    stakeLabel.poker = poker;
    auto& verdictView = content.addComponent<RiskVerdict>();
    verdictView.poker = poker;
    verdictView.prompt = prompt;
    verdictView.right = right;
    verdictView.rightText = rightText;
    Ref<PokerController> p(poker);
    for (const auto& g : guesses) {
        std::string guess = g.text;
        float w = g.y < -200 ? 100 : 200;
        auto& choice = ui::button(
            std::string("Guess_") + g.text, &card, g.x, g.y, w, 54, g.sprite, g.label,
            [p, guess] {
                if (auto* pc = p.get()) pc->BetPoker(guess);
            },
            18);
        verdictView.choices.emplace_back(choice);
    }
    auto& collect =
        ui::button("Collect", &card, 0, -280, 220, 56, "UI/Button/Green", "COLLECT", [p] {
            if (auto* pc = p.get()) pc->Close();
        });
    content.addComponent<engine::BackButton>().button = collect;
    verdictView.choices.emplace_back(collect);
    ui::toggle(*s.riskPanel, content, "Show", "Hide");

    GameObject& notice = at("RiskLost", s.canvas, 240, 400, 360, 130);
    // A notice only: taps go through to the screen.
    auto& noticeBack = ui::image(notice, "", kCardFill);
    noticeBack.cornerRadius = 24;
    noticeBack.raycastTarget = false;
    ui::image(ui::fill("Frame", &notice), "UI/PanelDark").raycastTarget = false;
    auto& noticeText = ui::text(ui::node("Text", &notice, 0, 0, 340, 110), "", 20, Color::white(),
                                engine::TextAnchor::MiddleCenter, true);
    notice.setActive(false);
    auto& loss = s.canvas->addComponent<RiskLossNotice>();
    loss.poker = poker;
    loss.stake = stakeLabel;
    loss.panelContent = content;
    loss.notice = notice;
    loss.message = noticeText;
}

void buildFairyCoinsLevel(FeatureSlots& s) {
    GameObject& canvas = *s.canvas;
    GameObject& fairyRoot = ui::fill("Fairy", &canvas);
    std::vector<Ref<GameObject>> characters, paths;
    const glm::vec2 routes[2][5] = {{{-60, 300}, {120, 520}, {240, 430}, {380, 560}, {560, 620}},
                                    {{540, 200}, {380, 330}, {240, 260}, {100, 420}, {-80, 520}}};
    for (int i = 0; i < 2; ++i) {
        GameObject& path = ui::node(fmt::format("Path{}", i), &fairyRoot, 0, 0, 1, 1);
        for (int k = 0; k < 5; ++k)
            at(fmt::format("P{}", k), &path, routes[i][k].x, routes[i][k].y, 1, 1);
        GameObject& character =
            at(fmt::format("Character{}", i), &fairyRoot, routes[i][0].x, routes[i][0].y, 96, 96);
        ui::image(character, "Slots/Fairy");
        characters.emplace_back(character);
        paths.emplace_back(path);
    }
    GameObject& coins = ui::fill("CoinBurst", &canvas);
    GameObject& coin = ui::node("Coin", &coins, 0, 0, 32, 32);
    // The flying coins are a show: a tap during the burst reaches the control under them.
    ui::image(coin, "Slots/Coin").raycastTarget = false;
    coin.setActive(false);
    s.machine->fxCoin = coins;

    // On the top edge of the reels' frame, centred: clear of the free-spin count and the
    // shown win on the strip above it. It takes no tap.
    GameObject& levelUp = ui::node("LevelUp", s.levelRoot, 240 - 392, 522 - 760, 200, 40);
    ui::image(levelUp, "UI/DialogRibbon").raycastTarget = false;
    ui::text(ui::fill("Text", &levelUp), "LEVEL UP!", 20, kRibbonText,
             engine::TextAnchor::MiddleCenter, true);
    levelUp.setActive(false);
    auto& fairy = fairyRoot.addComponent<FairyController>();
    fairy.animator = characters;
    fairy.pointObj = paths;
    fairy.speed = {4.0f, 4.0f};
    fairy.clipaction = {engine::resources().clip("Sounds/Wild")};
    auto& fly = coins.addComponent<CoinFly>();
    fly.objFly = coin;
    fly.startPos = {120, 159, 0};  // the shown win
    fly.endPos = {-202, 290, 0};   // the balance's coin, clear of its figures
    fly.sound = engine::resources().clip("Sounds/Coins");
    auto& exp = s.levelRoot->addComponent<Experience>();
    exp.fxLVUP = levelUp;
}

}  // namespace

void buildFeaturePanels(FeatureSlots& slots) {
    buildChests(slots);
    buildRisk(slots);
    buildFairyCoinsLevel(slots);
}

}  // namespace tarvolo::slots
