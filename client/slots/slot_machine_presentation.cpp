// Win presentation: winning lines, the big-win counter, the free-spin card with
// the random-symbol draw, the two-minute booster and the five-wild effect.
#include <fmt/format.h>

#include <array>

#include "engine/core/engine.h"
#include "engine/device/culture.h"
#include "engine/media/animator.h"
#include "engine/media/renderers.h"
#include "engine/tween/tween.h"
#include "slots/highlight_line.h"
#include "slots/reel_line.h"
#include "slots/slot_feature_links.h"
#include "slots/slot_machine.h"
#include "slots/tile.h"

namespace tarvolo::slots {

namespace {
void playAtCamera(const engine::AudioClipPtr& clip) {
    // A missing clip is silently skipped, and without a main camera the sound plays at the world
    // origin.
    if (!clip) return;
    auto* cam = engine::Camera::main();
    engine::AudioSource::playClipAtPoint(clip, cam ? cam->transform().position() : glm::vec3(0), 1);
}
void fireOn(engine::GameObject* o, const std::string& trigger) {
    if (!o) return;
    if (auto* a = o->getComponent<engine::Animator>()) a->setTrigger(trigger);
}
void paint(HighlightLine& line, const std::vector<engine::Color>& colors, int L) {
    if (colors.empty()) return;
    engine::Color c = colors[size_t(L) % colors.size()];
    for (auto* r : line.gameObject().getComponentsInChildren<engine::LineRenderer>(true))
        r->startColor = r->endColor = c;
}
// Gives null for a missing object or too high an index. Together with the null check in fireOn,
// this lets the effects below run with parts of their display absent.
engine::GameObject* childOf(engine::GameObject* o, int i) {
    return (o && i < o->childCount()) ? &o->child(i) : nullptr;
}
}  // namespace

void SlotMachine::DisplayHighlight(int baseX, int baseY, bool isSingle) {
    // Draws one winning line per call. bingoList, typeList and countList run in parallel, and
    // highlightCounter picks the entry and wraps round, so with 3 wins the fourth call shows the
    // first again. In single mode the master line is redrawn each time; otherwise each call adds a
    // copy, so the lines stay visible together.
    if (!isHighlight || bingoList.empty()) return;
    int W = int(bingoList.size());
    int i = highlightCounter % W;
    int L = bingoList[i], T = typeList[i], n = countList[i];
    std::vector<glm::vec3> points(5, glm::vec3(0));
    std::vector<Tile*> lineTiles(5, nullptr);
    for (int c = 0; c < 5; ++c) {
        int reel = baseX + c;
        if (reel >= int(lineList.size()) || !lineList[reel]) continue;
        // The line table gives a row offset for each reel, counted from baseY, the lowest row of
        // the evaluated window.
        Tile* t = lineList[reel]->items[baseY + PayData::line[L][c]];
        lineTiles[c] = t;
        points[c] = t->transform().position();
    }
    HighlightLine* master = highlightLine.get();
    if (isSingle) {
        if (master) {
            master->path = points;
            paint(*master, lineColors, L);
            master->DrawLines();
        }
        const PayTable& table = payTable();
        engine::AudioClipPtr clip = (T >= 0 && T < int(table.settingPays.size()))
                                        ? table.settingPays[T].soundCash
                                        : nullptr;
        if (clip) {
            // A clip of up to 2 seconds plays with its line each time. A longer one plays only for
            // the first entry of the cycle, so that it does not pile up as the lines change.
            if (clip->length() <= 2 || i == 0) playAtCamera(clip);
        } else if (auto* s = cashSound.get()) {
            s->play();
        }
    } else {
        if (master) {
            engine::GameObject& copy =
                engine::instantiate(master->gameObject(), master->gameObject().parent(), false);
            copy.setActive(true);
            // The copy is remembered so that ClearHighlight can destroy it; a copy left out of
            // this list would stay on the screen.
            hightlines.emplace_back(copy);
            if (auto* h = copy.getComponent<HighlightLine>()) {
                h->path = points;
                paint(*h, lineColors, L);
                h->DrawLines();
            }
        }
        // Only the first n reels belong to the win, although the line is drawn across all five.
        for (int c = 0; c < n && c < 5; ++c) {
            Tile* t = lineTiles[c];
            if (!t) continue;
            // The wild sound is heard once per spin, however many wilds the lines hold; DoRoll
            // clears the flag.
            if (!wasHearWild && t->GetTileType() == wildIndex) {
                playAtCamera(SoundBonus(TyleStyle::Wild));
                wasHearWild = true;
            }
            t->ShowChoice(PayData::timeShowChoise);
        }
    }
    ++highlightCounter;
}

void SlotMachine::ClearHighlight(bool isSingle) {
    // Clearing the flag turns later DisplayHighlight calls into no-ops, and the reset counter
    // makes the next presentation start with its first line. The master is only hidden because it
    // is the template for the copies, which are destroyed.
    isHighlight = false;
    highlightCounter = 0;
    if (auto* master = highlightLine.get()) master->SetVisible(false);
    for (auto& h : hightlines)
        if (auto* o = h.get()) engine::destroy(*o);
    hightlines.clear();
}

// ---------------------------------------------------------------- big win

void SlotMachine::BigWin() {
    bigWinValue = 0;
    if (auto* a = bigWinAnim.get()) a->setTrigger("Open");
    // Target and bonus count are taken now and captured by value, so changes during the animation
    // do not reach it. The counter is display only and moves no money. With 1 second of delay and
    // 4 of counting, the next automatic spin is scheduled about 5 seconds after the call.
    double target = lastWin + totalFeeWin;
    int bonusCount = evaluationBonus;
    engine::tween::value(gameObject(), 0, target, 4.0,
                         [this](double v) {
                             bigWinValue = v;
                             if (auto* l = bigWinLabel.get())
                                 l->text = engine::Culture::current().format(v, "#,##0");
                         })
        .setDelay(1.0)
        .setOnComplete([this, bonusCount] {
            // The free-spin total is cleared only once the counter has shown it.
            totalFeeWin = 0;
            showTotalWin = false;
            scheduleAutoSpin(1.0, bonusCount);
        });
}

// ---------------------------------------------------------------- free-spin card

engine::RoutineHandle SlotMachine::FXRandom() { return startRoutine(fxRandomRoutine()); }

engine::Routine SlotMachine::fxRandomRoutine() {
    // A new series' symbol is drawn when the series is awarded; the card then
    // shows the draws one by one. A free spin that starts while the card still
    // shuffles plays with the series' symbol, not with one of the shuffle's.
    std::array<int, kSeriesSymbolDraws> draws{};
    // With up to 10 free spins left the award counts as a new series and draws a symbol. A higher
    // count, such as 20, means spins were added to a running series, which keeps its symbol and
    // takes the short path below.
    const bool newSeries = totalFreeSpins <= 10;
    if (newSeries) {
        for (int& d : draws) d = RandomType();
        // The last draw is the one that counts, and it is also the last the card shows. It is set
        // before the first wait so that a spin starting in the meantime already finds it.
        indexRandom = draws.back();
    }
    playAtCamera(SoundBonus(TyleStyle::Scatter));
    engine::GameObject* cards = cardRandom.get();
    engine::GameObject* card0 = childOf(cards, 0);
    engine::GameObject* card1 = childOf(cards, 1);
    engine::GameObject* spot = childOf(cards, 2);
    if (card0) {
        if (spritesRandom.size() > 2)
            if (auto* img = card0->getComponent<engine::Image>())
                img->sprite = spritesRandom[newSeries ? 0 : 1];
        card0->setActive(true);
        fireOn(card0, "Open");
    }
    co_await engine::WaitForSeconds{1};
    co_await engine::WaitForSeconds{2};
    if (!newSeries) {
        fireOn(card0, "Close");
        co_await engine::WaitForSeconds{1};
        if (card0) card0->setActive(false);
        DisplayFreeSpins(true);
        co_return;
    }
    fireOn(card0, "Close");
    if (card1) {
        // Floating is switched off while the card is placed and moved, so that the two do not both
        // steer its position.
        links::setFloating(*card1, false);
        card1->transform().setLocalPosition({0, 0, 0});
        fireOn(card1, "Open");
    }
    for (int shown : draws) {
        if (!soundRandom.empty()) playAtCamera(soundRandom[0]);
        if (card1 && shown >= 0 && shown < int(payTable().settingPays.size()))
            if (auto* img = card1->getComponent<engine::Image>())
                img->sprite = payTable().settingPays[shown].sprite;
        co_await engine::WaitForSeconds{0.25};
    }
    if (card1 && spot)
        engine::tween::move(*card1, spot->transform().position(), 2.0)
            .setEase(engine::Ease::InSine);
    // The two waits add up to 3 seconds, longer than the 2-second move, so the card has arrived
    // before it floats again.
    co_await engine::WaitForSeconds{1};
    if (card0) card0->setActive(false);
    co_await engine::WaitForSeconds{2};
    if (card1) links::setFloating(*card1, true);
    DisplayFreeSpins(true);
}

// ---------------------------------------------------------------- booster

void SlotMachine::PrepareBooster(engine::Transform& boster, int row, int reel) {
    engine::GameObject& display = boster.gameObject();
    engine::GameObject* grid = childOf(&display, 3);
    engine::GameObject* effect = childOf(&display, 0);
    if (!grid || !effect) return;
    glm::vec3 at = grid->transform().position();
    // Center the grid before reading a cell: the cells' world positions move with their parent, so
    // the effect would otherwise land where the cell used to be.
    grid->transform().setPosition({0, 0, at.z});
    // The grid is read as 5 cells a row with row 2 first. Row 0 on reel 4 gives (2 - 0) * 5 + 4 =
    // 14, and the fixed 7 is row 1 on reel 2, the middle of the 15.
    int cell = boosterFromCentre ? 7 : (2 - row) * 5 + reel;
    if (cell >= 0 && cell < grid->childCount())
        effect->transform().setPosition(grid->child(cell).transform().position());
}

engine::RoutineHandle SlotMachine::FXBooster(engine::Transform& boster) {
    return startRoutine(fxBoosterRoutine(&boster));
}

engine::Routine SlotMachine::fxBoosterRoutine(engine::Transform* boster) {
    // The children are looked up again through this reference after the waits instead of being
    // kept as pointers, since the display may go away while the routine sleeps.
    engine::Ref<engine::GameObject> display(&boster->gameObject());
    // Set before the first wait, so the booster counts for spins at once: RandomStateResult tests
    // timeCounter > 0.
    timeCounter = 120;
    engine::GameObject* effect = childOf(display.get(), 0);
    fireOn(effect, "Open");
    if (effect) links::startGif(*effect);
    playAtCamera(SoundBonus(TyleStyle::Other));
    co_await engine::WaitForSeconds{3};
    effect = childOf(display.get(), 0);
    engine::GameObject* counter = childOf(display.get(), 1);
    fireOn(effect, "Close");
    fireOn(counter, "Open");
    engine::Ref<engine::Text> text;
    if (counter) text = counter->getComponentInChildren<engine::Text>(true);
    // Allows for the 3-second opening. The first text is 1:58, and the counter reaches 0 after 3 +
    // 117 = 120 seconds, which ends the effect on spins. The text still runs down to 0:00 before
    // the display closes.
    timeCounter -= 2;
    while (timeCounter >= 0) {
        int s = int(timeCounter);
        if (auto* t = text.get())
            t->text = fmt::format("BOOSTER TIME REMAINING: {0}:{1:02}", s / 60, s % 60);
        timeCounter -= 1;
        co_await engine::WaitForSeconds{1};
    }
    fireOn(childOf(display.get(), 1), "Close");
}

// ---------------------------------------------------------------- jackpot effect

void SlotMachine::FXJackpot() {
    links::fairyChangeStateAtk();
    if (!effectWin.empty())
        if (auto* burst = effectWin[0].get()) {
            float duration = 2 * PayData::timeShowChoise;
            // The number of particles follows the duration at 25 per second, so a burst of 4
            // seconds would get 100.
            links::particleBurst(*burst, duration, int(duration * 25));
        }
    if (auto* caption = fxImage.get()) {
        // The picture is chosen before the caption is activated, so it does not appear with an
        // earlier one.
        if (pathTextWin.size() > 4) links::setGifPath(*caption, pathTextWin[4]);
        caption->setActive(true);
    }
}

}  // namespace tarvolo::slots
