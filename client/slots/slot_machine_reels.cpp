// Reels and tiles: building the arena, starting a spin and the step scheduler.
#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "slots/highlight_line.h"
#include "slots/reel_line.h"
#include "slots/slot_machine.h"
#include "slots/tile.h"

namespace tarvolo::slots {

void SlotMachine::InitArena() {
    // Both lists get their full length with null entries first. If building stops early, the
    // remaining entries stay null, which is why the loops over them check for null.
    lines.assign(totalLine, nullptr);
    lineList.assign(totalLine, nullptr);
    objsc.clear();
    engine::GameObject* prefab = cellItemPrefab.get();
    if (!prefab) {
        engine::logError("SlotMachine: no cell template, the reels stay empty");
        return;
    }
    for (int i = 0; i < totalLine; ++i) {
        std::string n = fmt::format("{:03d}", i + 1);
        engine::GameObject& base = engine::GameObject::create("Base" + n, &gameObject());
        engine::GameObject& reel = engine::GameObject::create("Line" + n, &base);
        Line& line = reel.addComponent<Line>();
        line.idx = i;
        line.slotMachine = this;
        lines[i] = &reel.transform();
        // Places reels one cell width apart, from -4.5 widths for reel 0 to -0.5 for reel 4. Tiles
        // are stacked along z.
        reel.transform().setLocalPosition({(float(i) - 4.5f) * cellSize.x, 0, cellSize.y});
        reel.transform().setLocalScale({1, 1, 1});
        line.items.assign(totalCell, nullptr);
        for (int j = 0; j < totalCell; ++j) {
            engine::GameObject& cell = engine::instantiate(*prefab, &reel, false);
            cell.setName(fmt::format("Tile{:03d}", j + 1));
            cell.setActive(true);
            Tile* tile = cell.getComponent<Tile>();
            if (!tile) {
                engine::logError("SlotMachine: the cell template carries no Tile");
                return;
            }
            tile->slotMachine = this;
            tile->height = cellSize.y;
            tile->lineScript = &line;
            tile->idx = j;
            // The tile looks up its children on awake; a template built outside a
            // batch has already woken, so resolve them here as well.
            tile->tf = &cell.transform();
            if (auto* shape = cell.find("Shape"))
                tile->shapeRenderer = shape->getComponent<engine::SpriteRenderer>();
            if (auto* choice = cell.find("Choice")) tile->choideRenderer = choice;
            int s = totalSymbols > 0 ? totalSymbols : 1;
            // The modulo keeps the type below s even if the upper bound can be drawn. With no
            // symbols known s is 1, so the type is 0 and there is no division by zero.
            tile->SetTileType(RandomRange(0, s) % s);
            line.items[j] = tile;
            cell.transform().setLocalPosition({0, 0, float(j) * cellSize.y});
            cell.transform().setLocalScale(cellScale);
            cell.transform().setLocalEulerAngles({0, 0, 0});
            // One entry per reel, placed at its fourth cell. An empty reference is added when
            // there is no effect, because ChangeResult uses the reel number as the index and a
            // skipped entry would shift the later reels.
            if (j == 3) {
                if (auto* fx = realPartical.get()) {
                    engine::GameObject& effect = engine::instantiate(*fx, &reel, false);
                    effect.transform().setLocalPosition(cell.transform().localPosition());
                    effect.setActive(false);
                    objsc.emplace_back(effect);
                } else {
                    objsc.emplace_back();
                }
            }
        }
        // Registered only after all its tiles are in place, so a reel found in lineList has no
        // missing cells.
        lineList[i] = &line;
    }
    ClearChoice();
}

void SlotMachine::DoRoll() {
    // Everything the last spin left behind is reset before any routine starts, since the step
    // counters read wassc. Old step routines are stopped too, or they would go on scrolling and
    // stopping the reels of the new spin.
    wasHearWild = false;
    wassc.assign(totalLine, false);
    anticipated_.assign(totalLine, false);
    for (auto& fx : objsc)
        if (auto* o = fx.get()) o->setActive(false);
    for (auto& r : repeats_) r.stop();
    repeats_.clear();
    for (int c = 0; c < totalLine; ++c) {
        if (!lines[c]) continue;
        engine::GameObject* reel = &lines[c]->gameObject();
        // The callbacks outlive this call, so they hold a reference and check it at each step
        // instead of keeping the raw pointer.
        engine::Ref<engine::GameObject> reelRef(reel);
        auto scroll = [reelRef] {
            if (auto* r = reelRef.get())
                r->sendMessage("RollCells", true, engine::SendMessageOptions::DontRequireReceiver);
        };
        auto stopSoundFn = [this] {
            if (auto* s = stopSound.get()) s->play();
        };
        auto stop = [reelRef] {
            if (auto* r = reelRef.get())
                r->sendMessage("RollCells", false, engine::SendMessageOptions::DontRequireReceiver);
        };
        repeats_.push_back(
            RepeatAction(kReelStepSeconds, reelSteps(c), scroll, stopSoundFn, stop, c));
    }
    isInput = false;
}

engine::RoutineHandle SlotMachine::RepeatAction(float dTime, int count,
                                                std::function<void()> callback1,
                                                std::function<void()> callback2,
                                                std::function<void()> callback3, int col) {
    return startRoutine(repeatRoutine(dTime, count, std::move(callback1), std::move(callback2),
                                      std::move(callback3), col));
}

// The callbacks are taken by value so that they live in the coroutine's frame; references could
// dangle after the first wait.
engine::Routine SlotMachine::repeatRoutine(float dTime, int count, std::function<void()> callback1,
                                           std::function<void()> callback2,
                                           std::function<void()> callback3, int col) {
    RepeatCounter counter(count, col);
    for (;;) {
        // The counter gets the current wassc flags at each step, so a flag that changes while the
        // reel is turning can still affect it.
        RepeatStep step = counter.next(wassc);
        if (step.stop) {
            if (callback3) callback3();
        } else {
            if (callback1) callback1();
        }
        // Tested after the callback, so the final step is carried out before the routine ends.
        if (step.finished) co_return;
        // The stop sound starts on the last scroll step, one step time before the reel's next
        // step, so it leads the stop slightly.
        if (step.lastScroll && callback2) callback2();
        co_await engine::WaitForSeconds{dTime};
    }
}

engine::RoutineHandle SlotMachine::DelayAction(float dTime, std::function<void()> callback) {
    return startRoutine(engine::delayAction(dTime, std::move(callback)));
}

void SlotMachine::ClearChoice() {
    // The highlight goes first, so that no line remains over tiles that are no longer marked.
    ClearHighlight(false);
    for (Line* line : lineList) {
        // Reels that InitArena could not finish are null here.
        if (!line) continue;
        for (Tile* t : line->items)
            if (t) t->UnSetChoice();
    }
}

}  // namespace tarvolo::slots
