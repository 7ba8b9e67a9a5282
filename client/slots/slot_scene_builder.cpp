#include "slots/slot_scene_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "backend/app_settings.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "engine/media/animator.h"
#include "engine/media/audio.h"
#include "engine/media/renderers.h"
#include "engine/media/resources.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "fx/gif_image.h"
#include "slots/floating.h"
#include "slots/highlight_line.h"
#include "slots/hold_button.h"
#include "slots/lobby_manager.h"
#include "slots/pay_table.h"
#include "slots/ranking/jackpot_claims.h"
#include "slots/ranking/ranking_panel.h"
#include "slots/refill_offer.h"
#include "slots/slot_content.h"
#include "slots/slot_machine.h"
#include "slots/slot_scene_parts.h"
#include "slots/tile.h"

namespace tarvolo::slots {

using engine::Color;
using engine::GameObject;
using engine::Ref;

namespace {

// The window of the reels is centred on the world origin, which the camera
// shows at the canvas centre (240, 400); 80 canvas pixels per world unit.
// The reels sit well inside the frame's window, so the outer reels' symbols
// are never cut by its border.
constexpr float kMachineScale = 0.7f;
constexpr float kReelSpacing = 1.5f, kCellSpacing = 1.4f;  // the machine's cell size, world units
constexpr float kCanvasCentreX = 240, kCanvasCentreY = 400;
constexpr float kPxPerUnit = 80;
constexpr float kReelPitchPx = kReelSpacing * kMachineScale * kPxPerUnit;  // 84
constexpr float kCellPitchPx = kCellSpacing * kMachineScale * kPxPerUnit;  // 78.4
constexpr float kWindowBottom = kCanvasCentreY - 1.5f * kCellPitchPx;      // 282.4
constexpr float kWindowTop = kCanvasCentreY + 1.5f * kCellPitchPx;         // 517.6

const Color kGold = Color::rgba8(255, 210, 70);
const Color kPanelTint = Color::rgba8(40, 20, 70);
// Behind a panel over the slot screen: dark enough that nothing of the screen
// (reel columns, labels) competes with the panel's texts.
const Color kBackdrop = Color::rgba8(14, 6, 30, 242);
// The fill of a dark card and of the rows on it: opaque, so texts read against it alone.
const Color kCardFill = Color::rgba8(32, 24, 70);
const Color kRowTint = Color::rgba8(52, 40, 110);
// Titles on the pink dialog ribbon, and texts on the light dialog card.
// White on the deep ribbon art.
const Color kRibbonText = Color::white();
const Color kDialogText = Color::rgba8(62, 34, 112);

// A number that must stay on one line: it shrinks to fit its box instead of wrapping.
engine::Text& oneLine(engine::Text& t) {
    t.wrap = false;
    t.bestFit = true;
    return t;
}

// An opaque dark card: a solid rounded fill under the card art's border. Neither
// takes a pointer: the panel's full-screen backdrop under them holds the taps
// back from the slot screen.
void darkCard(GameObject& card) {
    auto& fill = ui::image(card, "", kCardFill);
    fill.cornerRadius = 30;
    fill.raycastTarget = false;
    ui::image(ui::fill("Frame", &card), "UI/PanelDark").raycastTarget = false;
}

// Copies a text the machine writes (and keeps hidden) into the label shown,
// in the form the player reads.
class LevelProgressView : public engine::Component {
  public:
    Ref<engine::Text> source;  // "current/needed", as the level rules define it
    Ref<engine::Text> shown;
    void lateUpdate() override {
        auto* src = source.get();
        auto* out = shown.get();
        if (!src || !out) return;
        if (src->text == seen_) return;
        seen_ = src->text;
        out->text = progressText(seen_);
    }
    // "89/13" -> "100%", "4/11" -> "36%": the share of the level gathered.
    static std::string progressText(const std::string& raw) {
        auto slash = raw.find('/');
        if (slash == std::string::npos) return raw;
        double have = std::atof(raw.substr(0, slash).c_str());
        double need = std::atof(raw.substr(slash + 1).c_str());
        if (need <= 0) return raw;
        int pct = int(std::floor(std::min(1.0, std::max(0.0, have / need)) * 100));
        return std::to_string(pct) + "%";
    }

  private:
    std::string seen_;
};

engine::AudioSource& sound(GameObject& g, std::string_view clip, bool loop = false,
                           float volume = 1) {
    auto& s = g.addComponent<engine::AudioSource>();
    s.clip = engine::resources().clip(clip);
    s.loop = loop;
    s.setVolume(volume);
    return s;
}

// Absolute canvas placement for children of a full-screen panel.
GameObject& at(std::string name, GameObject* parent, float x, float y, float w, float h) {
    return ui::node(std::move(name), parent, x - kCanvasCentreX, y - kCanvasCentreY, w, h);
}

// A world object whose sprite lies in the screen plane under the reels'
// rotated frame (the reels run along their local z axis, shown as screen y).
GameObject& flatSprite(std::string name, GameObject* parent, std::string_view sprite, int order) {
    GameObject& g = GameObject::create(std::move(name), parent);
    g.transform().setLocalEulerAngles({90, 0, 0});
    auto& r = g.addComponent<engine::SpriteRenderer>();
    r.sprite = engine::resources().sprite(sprite);
    r.sortingOrder = order;
    return g;
}

GameObject& buildCellTemplate(GameObject& templates) {
    GameObject& cell = GameObject::create("Cell", &templates);
    cell.addComponent<Tile>();
    flatSprite("Shape", &cell, "", 0);
    GameObject& choice = flatSprite("Choice", &cell, "", 0);
    auto& gif = choice.addComponent<fx::GifImage>();
    gif.timeWait = 0.08f;
    gif.loop = true;
    return cell;
}

GameObject& buildAnticipation(GameObject& templates) {
    GameObject& fx = GameObject::create("Anticipation", &templates);
    fx.transform().setLocalEulerAngles({90, 0, 0});
    auto& r = fx.addComponent<engine::SpriteRenderer>();
    r.sprite = engine::resources().sprite("Slots/WinFrame");
    r.color = Color::rgba8(255, 220, 90, 200);
    r.sortingOrder = 3;
    fx.transform().setLocalScale({1.15f, 3.2f, 1});
    auto& sparks = fx.addComponent<engine::ParticleSystem>();
    sparks.sprite = engine::resources().sprite("Slots/Sparkle");
    sparks.looping = true;
    sparks.playOnAwake = true;
    sparks.burstCount = 6;
    sparks.startSpeed = 1.5f;
    sparks.startSize = 0.25f;
    sparks.sortingOrder = 4;
    return fx;
}

GameObject& buildHighlightLine(GameObject* parent) {
    GameObject& line = GameObject::create("HighlightLine", parent);
    line.addComponent<HighlightLine>();
    for (int i = 0; i < 4; ++i) {
        GameObject& seg = GameObject::create(fmt::format("Segment{}", i), &line);
        auto& lr = seg.addComponent<engine::LineRenderer>();
        lr.setPositionCount(2);
        lr.startColor = lr.endColor = kGold;
        lr.startWidth = lr.endWidth = 0.05f;
        lr.sortingOrder = 6;
        lr.setEnabled(false);
    }
    return line;
}

// The booster display: child 0 the effect, child 1 the countdown, child 2 a
// spare, child 3 the grid of the fifteen window cells (row 2 first).
GameObject& buildBoosterDisplay(GameObject* parent) {
    GameObject& display = GameObject::create("BoosterDisplay", parent);
    GameObject& effect = GameObject::create("Effect", &display);
    auto& r = effect.addComponent<engine::SpriteRenderer>();
    r.sortingOrder = 8;
    r.setEnabled(false);
    auto& gif = effect.addComponent<fx::GifImage>();
    gif.gifPath = "Slots/BoosterFx";
    gif.timeWait = 0.1f;
    gif.loop = false;
    auto& fxAnim = effect.addComponent<engine::Animator>();
    Ref<engine::SpriteRenderer> rr(r);
    fxAnim.onTrigger("Open", [rr](engine::Animator&) {
        if (auto* s = rr.get()) s->setEnabled(true);
    });
    fxAnim.onTrigger("Close", [rr](engine::Animator&) {
        if (auto* s = rr.get()) s->setEnabled(false);
    });

    // The countdown the machine drives: its text is shown by the strip in the
    // main game (buildCountdownStrip), which draws under every panel and dialog.
    GameObject& counter = GameObject::create("Countdown", &display);
    GameObject& source = GameObject::create("Text", &counter);
    source.addComponent<engine::Text>();
    counter.addComponent<engine::Animator>();

    GameObject::create("Spare", &display);
    GameObject& grid = GameObject::create("Grid", &display);
    for (int row = 2; row >= 0; --row)
        for (int reel = 0; reel < 5; ++reel) {
            GameObject& cell =
                GameObject::create(fmt::format("Cell{}", (2 - row) * 5 + reel), &grid);
            cell.transform().setLocalPosition({(reel - 2) * kReelSpacing * kMachineScale,
                                               (row - 1) * kCellSpacing * kMachineScale, 0});
        }
    return display;
}

// Shows the booster countdown of `display` (child 1) on the main game, just
// under the reel window: above the masks, below every panel and dialog.
class CountdownStrip : public engine::Component {
  public:
    Ref<engine::Text> source;
    Ref<engine::Text> shown;
    Ref<GameObject> strip;
    void lateUpdate() override {
        if (auto* s = source.get())
            if (auto* t = shown.get()) t->text = s->text;
    }
};

void buildCountdownStrip(GameObject& mainGame, GameObject& display) {
    GameObject& counter = display.child(1);
    GameObject& strip =
        ui::node("BoosterCountdown", &mainGame, 0, kWindowBottom - 22 - kCanvasCentreY, 330, 30);
    GameObject& content = ui::fill("Content", &strip);
    auto& back = ui::image(content, "", kCardFill);
    back.cornerRadius = 12;
    back.raycastTarget = false;
    ui::image(ui::fill("Frame", &content), "UI/PanelDark").raycastTarget = false;
    auto& label = oneLine(ui::text(ui::fill("Text", &content), "", 16, kGold,
                                   engine::TextAnchor::MiddleCenter, true));
    content.setActive(false);
    auto& anim = *counter.getComponent<engine::Animator>();
    Ref<GameObject> c(content);
    anim.onTrigger("Open", [c](engine::Animator&) {
        if (auto* o = c.get()) o->setActive(true);
    });
    anim.onTrigger("Close", [c](engine::Animator&) {
        if (auto* o = c.get()) o->setActive(false);
    });
    auto& mirror = strip.addComponent<CountdownStrip>();
    mirror.source = counter.child(0).getComponent<engine::Text>();
    mirror.shown = label;
}

// Hides its object a fixed time after it was shown.
class ShownFor : public engine::Component {
  public:
    double seconds = 3;
    void onEnable() override { left_ = seconds; }
    void update() override {
        left_ -= engine::gameTime().deltaTime;
        if (left_ <= 0) gameObject().setActive(false);
    }

  private:
    double left_ = 0;
};

// Shows the BONUS caption when three BONUS symbols have landed, in the seconds
// before the prize wheel opens, so the stilled screen says what is coming.
class BonusCaption : public engine::Component {
  public:
    Ref<GameObject> caption;
    void lateUpdate() override {
        auto* m = SlotMachine::Instance;
        const bool on = m && m->inBonus;
        if (on && !was_)
            if (auto* c = caption.get()) c->setActive(true);
        was_ = on;
    }

  private:
    bool was_ = false;
};

// The lucky symbol's look: drawn on a card in the middle of the reels, it
// shrinks to a badge as it flies to its place beside the free-spin count, and
// the card fades on the way (the machine only moves the symbol).
class LuckyCard : public engine::Component {
  public:
    Ref<GameObject> symbol;
    Ref<engine::CanvasGroup> symbolGroup;
    Ref<GameObject> spot;
    Ref<engine::CanvasGroup> frameGroup;
    static constexpr float kBadgeScale = 0.5f;
    void lateUpdate() override {
        auto* s = symbol.get();
        auto* at = spot.get();
        if (!s || !at) return;
        const float far = glm::length(glm::vec2(at->transform().localPosition()));
        const float d =
            far > 0
                ? std::clamp(glm::length(glm::vec2(s->transform().localPosition())) / far, 0.f, 1.f)
                : 0.f;
        const float k = 1 - (1 - kBadgeScale) * d;
        s->transform().setLocalScale({k, k, 1});
        gameObject().transform().setLocalPosition(s->transform().localPosition());
        gameObject().transform().setLocalScale({k, k, 1});
        if (auto* g = frameGroup.get()) g->alpha = (symbolGroup ? symbolGroup->alpha : 0) * (1 - d);
    }
};

// The jackpot's word to the player: a claim that waits for the jackpot server
// (after a five-wild spin, or a claim left open by a quit) and the pot once it is paid.
class JackpotNotice : public engine::Component {
  public:
    Ref<GameObject> content;
    Ref<engine::Text> message;
    static constexpr double kPendingSeconds = 2;

    void paid(double pot) {
        // The claim is answered: no word of waiting may follow from the last poll.
        open_ = false;
        pending_ = 0;
        poll_ = 0.5;
        show("The jackpot is yours!\n+" + engine::Culture::current().format(pot, "#,##0") +
             " coins");
    }
    void update() override {
        poll_ -= engine::gameTime().deltaTime;
        if (poll_ <= 0) {
            poll_ = 0.5;
            open_ = !storedJackpotClaims().empty();
        }
        pending_ = open_ ? pending_ + engine::gameTime().deltaTime : 0;
        if (!open_) told_ = false;
        if (open_ && !told_ && pending_ >= kPendingSeconds) {
            told_ = true;
            show(
                "You hit the JACKPOT!\nYour pot is paid as soon as the jackpot server "
                "answers.");
        }
    }

  private:
    void show(const std::string& text) {
        if (auto* t = message.get()) t->text = text;
        if (auto* c = content.get()) c->setActive(true);
    }
    double poll_ = 0, pending_ = 0;
    bool open_ = false, told_ = false;
};

struct Screen {
    SlotMachine* machine = nullptr;
    PayTable* table = nullptr;
    GameObject* canvas = nullptr;
    GameObject* mainGame = nullptr;
};

// Lays the children of `box` out in a grid of equal cells.
engine::LayoutGroup& gridLayout(GameObject& box, int columns, glm::vec2 cellSize, float spacing) {
    auto& grid = box.addComponent<engine::LayoutGroup>();
    grid.axis = engine::LayoutGroup::Axis::Grid;
    grid.columns = columns;
    grid.cellSize = cellSize;
    grid.spacing = spacing;
    return grid;
}

// Makes `list` a column whose row template (returned) shows a symbol beside a description;
// the pay table copies the template once per feature or rule.
template <class Item>
GameObject& describedRowList(GameObject& list, const char* templateName) {
    auto& column = list.addComponent<engine::LayoutGroup>();
    column.axis = engine::LayoutGroup::Axis::Vertical;
    column.spacing = 6;
    GameObject& row = ui::node(templateName, &list, 0, 0, 410, 80);
    ui::image(row, "UI/ListRow", kRowTint);
    auto& item = row.addComponent<Item>();
    item.sprite = ui::image(ui::node("Sprite", &row, -165, 0, 64, 64), "");
    item.description = ui::text(ui::node("Description", &row, 40, 0, 310, 74), "", 15,
                                Color::white(), engine::TextAnchor::MiddleLeft);
    return row;
}

// The window of a scrolling list: it ends at the bottom of a whole row, so the list at rest
// never shows a row cut in half at the fold (scrolling shows the rest), and the texts of rows
// wholly outside it are not drawn. The rows are the list's children and, for a child that lays
// out rows of its own, those rows.
class ListWindow : public engine::Component {
  public:
    Ref<GameObject> list;
    float top = 0;         // the window's top edge in its parent's space (it stays)
    float fullHeight = 0;  // the most the window may show
    float width = 0;

    void lateUpdate() override {
        auto* l = list.get();
        if (!l) return;
        const float listTop = l->transform().worldRect().yMax();
        // Each row's top and bottom as distances from the list's top edge.
        std::vector<std::pair<float, float>> rows;
        auto add = [&](GameObject& g) {
            const engine::Rect r = g.transform().worldRect();
            rows.emplace_back(listTop - r.yMax(), listTop - r.y);
        };
        for (const auto& child : l->children()) {
            if (!child->activeSelf()) continue;
            bool inner = false;
            if (child->getComponent<engine::LayoutGroup>())
                for (const auto& row : child->children())
                    if (row->activeSelf()) {
                        add(*row);
                        inner = true;
                    }
            if (!inner) add(*child);
        }
        float cut = 0;
        for (const auto& [rowTop, rowBottom] : rows) {
            if (rowBottom > fullHeight || rowBottom <= cut) continue;
            const bool straddled = std::any_of(rows.begin(), rows.end(), [&](const auto& o) {
                return o.first < rowBottom - 0.5f && o.second > rowBottom + 0.5f;
            });
            if (!straddled) cut = rowBottom;
        }
        // A few pixels of the gap under the last whole row; the full window when nothing fits.
        const float height = cut > 0 ? std::min(fullHeight, cut + 3) : fullHeight;
        if (std::abs(height - shown_) >= 0.25f) {
            shown_ = height;
            transform().setCentered({0, top - height / 2}, {width, height});
        }
        const engine::Rect window = transform().worldRect();
        for (auto* text : l->getComponentsInChildren<engine::Text>()) {
            const engine::Rect r = text->transform().worldRect();
            text->setEnabled(r.y < window.yMax() && r.yMax() > window.y);
        }
    }

  private:
    float shown_ = -1;
};

void buildPayTablePanel(Screen& s, GameObject* canvas, GameObject& opener) {
    GameObject& panel = ui::fill("PayTablePanel", canvas);
    GameObject& content = ui::fill("Content", &panel);
    ui::image(content, "", kBackdrop).cornerRadius = 0;
    GameObject& card = at("Card", &content, 240, 400, 460, 760);
    darkCard(card);
    ui::text(at("Title", &card, 240, 740, 400, 40), "PAYTABLE", 30, kGold,
             engine::TextAnchor::MiddleCenter, true);
    content.addComponent<engine::BackButton>().button = ui::button(
        "Close", &card, 200, 350, 56, 56, "UI/Button/Close", "", [c = Ref<GameObject>(content)] {
            if (auto* o = c.get()) o->setActive(false);
        });

    GameObject& view = ui::node("Scroll", &card, 0, -20, 440, 680);
    view.addComponent<engine::RectMask2D>();
    ui::image(view, "", Color::rgba8(0, 0, 0, 40));
    GameObject& list = GameObject::createUI("List", &view);
    list.transform().setAnchors({0, 1}, {1, 1});
    list.transform().setPivot({0.5f, 1});
    list.transform().setAnchoredPosition({0, 0});
    list.transform().setSizeDelta({0, 1600});
    auto& listLayout = list.addComponent<engine::LayoutGroup>();
    listLayout.axis = engine::LayoutGroup::Axis::Vertical;
    listLayout.spacing = 10;
    listLayout.paddingTop = 10;
    auto& scroll = view.addComponent<engine::ScrollRect>();
    scroll.content = list;
    scroll.horizontal = false;
    auto& fold = view.addComponent<ListWindow>();
    fold.list = list;
    fold.top = -20 + 680 / 2;
    fold.fullHeight = 680;
    fold.width = 440;

    auto section = [&](const std::string& title) {
        GameObject& head = ui::node(title + "Title", &list, 0, 0, 420, 34);
        ui::text(head, title, 22, kGold, engine::TextAnchor::MiddleCenter, true);
        GameObject& box = ui::node(title, &list, 0, 0, 420, 100);
        return &box;
    };

    // Symbol pays: two columns of rows.
    GameObject* pays = section("SYMBOLS");
    gridLayout(*pays, 2, {205, 90}, 6);
    GameObject& payRow = ui::node("ItemPay", pays, 0, 0, 205, 90);
    ui::image(payRow, "UI/ListRow", kRowTint);
    auto& item = payRow.addComponent<ItemPay>();
    item.sprite = ui::image(ui::node("Sprite", &payRow, -60, 0, 72, 72), "");
    item.label = ui::text(ui::node("Label", &payRow, 14, 0, 36, 88), "", 15,
                          Color::rgba8(255, 226, 130), engine::TextAnchor::MiddleRight, true);
    item.value = ui::text(ui::node("Value", &payRow, 68, 0, 60, 88), "", 15, Color::white(),
                          engine::TextAnchor::MiddleLeft, true);
    s.table->itemPay = payRow;

    s.table->itemBonus = describedRowList<ItemBonus>(*section("FEATURES"), "ItemBonus");

    GameObject* linesBox = section("PAY LINES");
    gridLayout(*linesBox, 3, {130, 84}, 8);
    GameObject& linePic = ui::node("ItemLine", linesBox, 0, 0, 130, 84);
    ui::image(linePic, "", Color::rgba8(20, 10, 40, 220));
    GameObject& cells = ui::node("Cells", &linePic, 0, -6, 120, 66);
    gridLayout(cells, 5, {20, 18}, 3).fitContent = false;
    GameObject& point = ui::node("Point", &cells, 0, 0, 20, 18);
    auto& pointImage = ui::image(point, "");
    pointImage.cornerRadius = 4;
    auto& lineItem = linePic.addComponent<ItemLine>();
    lineItem.pointLine = point;
    s.table->itemLine = linePic;

    s.table->itemRule = describedRowList<ItemRule>(*section("RULES"), "ItemRule");

    content.setActive(false);
    if (auto* b = opener.getComponent<engine::Button>())
        b->onClick.addListener([c = Ref<GameObject>(content)] {
            if (auto* o = c.get()) o->setActive(true);
        });
}

void buildRefusedScene(const SlotContent& content) {
    GameObject& camera = GameObject::create("Main Camera");
    camera.tag = "MainCamera";
    camera.addComponent<engine::Camera>();
    GameObject& canvas = GameObject::createUI("Canvas");
    canvas.transform().setStretch();
    canvas.addComponent<engine::Canvas>();
    ui::image(canvas, "", Color::rgba8(30, 10, 20));
    ui::text(at("Error", &canvas, 240, 440, 440, 300),
             "This slot game cannot open.\n\n" + content.error, 18, Color::rgba8(255, 200, 200));
    ui::button("Back", &canvas, 0, -200, 200, 64, "UI/Button/Blue", "LOBBY",
               [] { engine::Engine::current().scenes().loadScene("Lobby"); });
}

}  // namespace

void buildSlotScene(engine::Scene& scene, const std::string& sceneName) {
    SlotContent content = loadSlotContent(slotContentFile(sceneName));
    if (!content.ok()) {
        engine::logError("slot content refused: " + content.error);
        buildRefusedScene(content);
        return;
    }
    Screen s;

    // ---- camera and the background behind the reels
    GameObject& camera = GameObject::create("Main Camera");
    camera.tag = "MainCamera";
    camera.transform().setLocalPosition({0, 0, -10});
    auto& cam = camera.addComponent<engine::Camera>();
    cam.orthographicSize = 5;
    cam.backgroundColor = Color::rgba8(18, 8, 36);

    GameObject& back = GameObject::createUI("Background");
    back.transform().setStretch();
    auto& backCanvas = back.addComponent<engine::Canvas>();
    backCanvas.renderMode = engine::Canvas::RenderMode::ScreenSpaceCamera;
    backCanvas.sortingOrder = -10;
    GameObject& bgObject = ui::fill("BG", &back);
    auto& bg = ui::image(bgObject, "", Color::white());
    GameObject& window = at("ReelWindow", &back, 240, 400, 480, 3 * kCellPitchPx);
    ui::image(window, "", Color::rgba8(10, 5, 25, 170));
    for (int i = 0; i < 5; ++i)
        ui::image(at(fmt::format("ReelBack{}", i), &back, kCanvasCentreX + (i - 2) * kReelPitchPx,
                     400, kReelPitchPx - 6, 3 * kCellPitchPx),
                  "Slots/ReelBack");

    // ---- templates (never shown)
    GameObject& templates = GameObject::create("Templates");
    GameObject& cellTemplate = buildCellTemplate(templates);
    GameObject& anticipation = buildAnticipation(templates);
    templates.setActive(false);

    // ---- the machine: reels are built under it at start-up
    GameObject& machineObject = GameObject::create("SlotMachine");
    // Reel i lies at (i - 4.5) x the reel spacing, cell j at (j + 1) x the cell
    // spacing: the middle reel's middle row (cell 3) goes to the origin.
    machineObject.transform().setLocalPosition(
        {2.5f * kReelSpacing * kMachineScale, -4 * kCellSpacing * kMachineScale, 0});
    machineObject.transform().setLocalEulerAngles({-90, 0, 0});
    machineObject.transform().setLocalScale({kMachineScale, kMachineScale, kMachineScale});
    auto& m = machineObject.addComponent<SlotMachine>();
    // The back key with no panel open leaves for the lobby when the machine allows it (never
    // while a spin is being settled); otherwise it is used up doing nothing.
    auto& backKey = machineObject.addComponent<engine::BackButton>();
    backKey.layer = -1;
    backKey.action = [mr = Ref<SlotMachine>(m)] {
        if (auto* mm = mr.get()) mm->Back();
        return true;
    };
    s.machine = &m;
    m.gameID = content.gameID;
    m.cellItemPrefab = cellTemplate;
    m.realPartical = anticipation;
    m.cellSize = {kReelSpacing, kCellSpacing, 1};
    m.cellScale = {1, 1, 1};  // the 128-pixel symbols fill a 1.4-unit cell at scale 1
    m.spinSound = sound(machineObject, "Sounds/SpinLoop", true, 0.5f);
    m.stopSound = sound(machineObject, "Sounds/ReelStop");
    m.anticipationSound = sound(machineObject, "Sounds/Alert", true, 0.7f);
    m.cashSound = sound(machineObject, "Sounds/WinJingle");
    m.clickSound = sound(machineObject, "Sounds/ButtonClick");
    auto scatterClip = engine::resources().clip("Sounds/Scatter");
    m.soundScatter = {scatterClip, scatterClip, scatterClip};
    m.soundRandom = {engine::resources().clip("Sounds/RandomTick"),
                     engine::resources().clip("Sounds/Convert")};
    for (const auto& path : content.backgrounds)
        m.background.push_back(engine::resources().sprite(path));
    m.BG = bg;
    m.spritesRandom = {engine::resources().sprite("Slots/FreeSpinsCard"),
                       engine::resources().sprite("Slots/MoreSpinsCard"),
                       engine::resources().sprite("Slots/RandomCard")};
    m.lineColors = {
        Color::rgba8(255, 214, 64),  Color::rgba8(255, 96, 96),   Color::rgba8(96, 200, 255),
        Color::rgba8(120, 255, 120), Color::rgba8(255, 140, 240), Color::rgba8(255, 160, 60),
        Color::rgba8(170, 130, 255), Color::rgba8(80, 255, 220),  Color::rgba8(255, 255, 160)};
    m.pathTextWin = {"Slots/Captions/BigWin", "Slots/Captions/HugeWin", "Slots/Captions/MegaWin",
                     "Slots/Captions/FreeSpins", "Slots/Captions/Jackpot"};

    GameObject& world = GameObject::create("WorldFx");
    m.highlightLine = *buildHighlightLine(&world).getComponent<HighlightLine>();
    GameObject& burst = GameObject::create("JackpotBurst", &world);
    auto& ps = burst.addComponent<engine::ParticleSystem>();
    ps.sprite = engine::resources().sprite("Slots/Sparkle");
    ps.startSpeed = 4;
    ps.startLifetime = 1.5f;
    ps.startSize = 0.35f;
    ps.gravity = -2;
    ps.sortingOrder = 20;
    ps.startColor = kGold;
    m.effectWin = {Ref<GameObject>(burst)};
    GameObject& booster = buildBoosterDisplay(&world);

    // ---- the overlay screen
    GameObject& canvas = GameObject::createUI("Canvas");
    canvas.transform().setStretch();
    canvas.addComponent<engine::Canvas>().sortingOrder = 0;
    s.canvas = &canvas;

    GameObject& payTableObject = ui::node("PayTable", &canvas, 0, 0, 1, 1);
    auto& table = payTableObject.addComponent<PayTable>();
    s.table = &table;
    table.settingPays = makeSettingPays(content);
    table.settingRules = makeSettingRules(content);

    GameObject& mainGame = ui::fill("MainGame", &canvas);
    s.mainGame = &mainGame;
    m.mainGame = mainGame;
    auto& group = mainGame.addComponent<engine::CanvasGroup>();
    auto& mainAnim = mainGame.addComponent<engine::Animator>();
    {
        Ref<engine::CanvasGroup> g(group);
        Ref<GameObject> machine(machineObject);
        auto show = [g, machine](bool on) {
            if (auto* cg = g.get()) {
                cg->alpha = on ? 1.f : 0.f;
                cg->interactable = on;
                cg->blocksRaycasts = on;
            }
            if (auto* mo = machine.get())
                for (auto& child : mo->children()) child->setActive(on);
        };
        mainAnim.onTrigger("Show", [show](engine::Animator&) { show(true); });
        mainAnim.onTrigger("Hide", [show](engine::Animator&) { show(false); });
    }

    // Masks over the cells scrolling outside the window, then the frame.
    GameObject& top = at("Top", &mainGame, 240, (kWindowTop + 800) / 2, 480, 800 - kWindowTop);
    ui::image(top, "", kPanelTint).cornerRadius = 0;
    GameObject& bottom = at("Bottom", &mainGame, 240, kWindowBottom / 2, 480, kWindowBottom);
    ui::image(bottom, "", kPanelTint).cornerRadius = 0;
    // The frame art's border is a fifteenth of its height: the window stays clear.
    ui::image(at("Frame", &mainGame, 240, 400, 484, 3 * kCellPitchPx + 40), "Slots/Frame");
    buildCountdownStrip(mainGame, booster);

    // Header: back, title, level.
    ui::image(at("Header", &mainGame, 240, 760, 480, 80), "UI/Header");
    m.butBack = ui::button("Back", &mainGame, 34 - 240, 760 - 400, 56, 56, "UI/Button/Back", "",
                           [&m] { m.Back(); });
    // The title keeps clear of the back button and of the level badge.
    oneLine(ui::text(at("Title", &mainGame, 184, 762, 226, 44), content.title, 26, kGold,
                     engine::TextAnchor::MiddleCenter, true));
    // The level: its number on the badge, and the share of it gathered on the bar.
    GameObject& level = at("Level", &mainGame, 392, 760, 166, 60);
    // The header's art is light at the top: the level's texts sit on a dark plate of their own.
    auto& levelPlate = ui::image(ui::node("Plate", &level, 25, 2, 118, 52), "", kCardFill);
    levelPlate.cornerRadius = 14;
    levelPlate.raycastTarget = false;
    ui::image(ui::node("Star", &level, -58, 2, 46, 46), "Icons/Level");
    // "LEVEL 12" over the bar, on the header itself: the badge is too small to hold a number.
    ui::text(ui::node("Caption", &level, 4, 14, 70, 18), "LEVEL", 13, kGold,
             engine::TextAnchor::MiddleRight, true);
    m.LevelName = oneLine(ui::text(ui::node("LevelName", &level, 66, 14, 40, 18), "1", 14,
                                   Color::white(), engine::TextAnchor::MiddleLeft, true));
    ui::image(ui::node("BarBack", &level, 22, -8, 110, 20), "UI/Progress/Back");
    auto& bar = ui::image(ui::node("BarFill", &level, 22, -8, 110, 20), "UI/Progress/Fill");
    bar.type = engine::ImageType::Filled;
    bar.fillMethod = engine::FillMethod::Horizontal;
    bar.fillAmount = 0;
    m.processLevel = bar;
    // The machine writes "current/needed" here; the bar shows it as a share.
    m.LevelProcess =
        ui::text(ui::node("LevelProcess", &level, 22, -8, 110, 20), "0/11", 12, Color::white());
    m.LevelProcess->setEnabled(false);
    GameObject& shownProgress = ui::node("Progress", &level, 22, -8, 110, 20);
    auto& progress = oneLine(
        ui::text(shownProgress, "0%", 13, Color::white(), engine::TextAnchor::MiddleCenter, true));
    shownProgress.addComponent<engine::Outline>().effectColor = Color{0, 0, 0, 0.8f};
    auto& levelView = level.addComponent<LevelProgressView>();
    levelView.source = m.LevelProcess;
    levelView.shown = progress;

    // Balance and jackpot.
    GameObject& moneyPill = at("Money", &mainGame, 130, 690, 220, 48);
    ui::image(moneyPill, "UI/Counter");
    ui::image(ui::node("Coin", &moneyPill, -92, 0, 40, 40), "Icons/Coin");
    m.moneyLabel = oneLine(ui::text(ui::node("Value", &moneyPill, 14, 0, 170, 40), "0", 22,
                                    Color::white(), engine::TextAnchor::MiddleCenter, true));
    m.butRanking = ui::button("Ranking", &mainGame, 265 - 240, 690 - 400, 44, 44, "Icons/Trophy",
                              "", [&m] { m.GetRank(); });
    GameObject& winBox = at("WinBox", &mainGame, 380, 690, 180, 48);
    ui::image(winBox, "UI/Counter");
    winBox.addComponent<engine::Button>().onClick.addListener([&m] { m.ShowWin(); });
    ui::text(ui::node("Caption", &winBox, 0, 14, 120, 18), "LAST WIN", 11, kGold);
    m.winLabel = oneLine(ui::text(ui::node("Value", &winBox, 0, -7, 160, 26), "0", 18,
                                  Color::white(), engine::TextAnchor::MiddleCenter, true));
    GameObject& plate = at("Jackpot", &mainGame, 240, 612, 400, 64);
    ui::image(plate, "UI/Counter");
    ui::image(ui::node("Crown", &plate, -178, 2, 44, 44), "Icons/Crown");
    ui::image(ui::node("Crown2", &plate, 178, 2, 44, 44), "Icons/Crown");
    GameObject& jackpotValue = ui::node("Value", &plate, 0, 0, 300, 46);
    auto& jackpotText = oneLine(ui::text(jackpotValue, "<color=yellow>JACKPOT:</color> 0", 26,
                                         Color::white(), engine::TextAnchor::MiddleCenter, true));
    jackpotText.richText = true;
    jackpotValue.addComponent<engine::Outline>();
    m.labelJackpot = jackpotText;

    // Free spins and the shown win, on the strip above the reels.
    // Between the jackpot plate and the frame.
    GameObject& freeSpins = at("FreeSpins", &mainGame, 110, 559, 200, 34);
    GameObject& freeContent = ui::fill("Content", &freeSpins);
    ui::image(freeContent, "UI/PanelDark");
    ui::text(ui::node("Caption", &freeContent, -34, 0, 120, 30), "FREE SPINS", 15, kGold,
             engine::TextAnchor::MiddleCenter, true);
    m.freeSpinsLabel = oneLine(ui::text(ui::node("Count", &freeContent, 62, 0, 60, 30), "0", 20,
                                        Color::white(), engine::TextAnchor::MiddleCenter, true));
    freeContent.setActive(false);
    ui::toggle(freeSpins, freeContent, "Open", "Close");
    m.freeSpinsObject = freeSpins;

    GameObject& winShow = at("WinShow", &mainGame, 360, 559, 220, 40);
    auto& winShowText =
        oneLine(ui::text(winShow, "", 28, kGold, engine::TextAnchor::MiddleCenter, true));
    winShow.addComponent<engine::Outline>();
    m.winLabelShow = winShowText;
    auto& winAnim = winShow.addComponent<engine::Animator>();
    winAnim.onTrigger("Open", [w = Ref<GameObject>(winShow)](engine::Animator&) {
        if (auto* o = w.get()) {
            o->transform().setLocalScale({1.4f, 1.4f, 1});
            engine::tween::scale(*o, {1, 1, 1}, 0.4).setEase(engine::Ease::OutBack);
        }
    });
    m.animWin = winShow;

    // Controls: lines, bet, spin and automatic play, pay table, risk.
    // Every figure of the row keeps to one line inside its pill, up to the
    // biggest bet (100,000,000 a line, 900,000,000 in all).
    ui::text(at("LinesCaption", &mainGame, 72, 222, 120, 20), "LINES", 14, kGold);
    auto& minusLine = ui::button("MinusLine", &mainGame, 24 - 240, 190 - 400, 44, 44,
                                 "UI/Button/Minus", "", [&m] { m.MinusLine(); });
    GameObject& linesPill = at("Lines", &mainGame, 72, 190, 48, 40);
    ui::image(linesPill, "UI/Counter");
    m.lineLabel = oneLine(ui::text(ui::node("Value", &linesPill, 0, 0, 40, 34), "9", 20,
                                   Color::white(), engine::TextAnchor::MiddleCenter, true));
    auto& plusLine = ui::button("PlusLine", &mainGame, 120 - 240, 190 - 400, 44, 44,
                                "UI/Button/Plus", "", [&m] { m.PlusLine(); });

    ui::text(at("BetCaption", &mainGame, 384, 222, 160, 20), "LINE BET", 14, kGold);
    auto& minusBet = ui::button("MinusBet", &mainGame, 312 - 240, 190 - 400, 44, 44,
                                "UI/Button/Minus", "", [&m] { m.MinusBet(); });
    GameObject& betPill = at("LineBet", &mainGame, 384, 190, 96, 40);
    ui::image(betPill, "UI/Counter");
    m.lineBetLabel = oneLine(ui::text(ui::node("Value", &betPill, 0, 0, 86, 34), "0", 18,
                                      Color::white(), engine::TextAnchor::MiddleCenter, true));
    auto& plusBet = ui::button("PlusBet", &mainGame, 456 - 240, 190 - 400, 44, 44, "UI/Button/Plus",
                               "", [&m] { m.PlusBet(); });

    GameObject& totalBox = at("TotalBet", &mainGame, 216, 190, 128, 44);
    ui::image(totalBox, "UI/Counter");
    ui::text(ui::node("Caption", &totalBox, 0, 13, 110, 16), "TOTAL BET", 11, kGold);
    m.betLabel = oneLine(ui::text(ui::node("Value", &totalBox, 0, -6, 112, 24), "0", 16,
                                  Color::white(), engine::TextAnchor::MiddleCenter, true));
    m.disableWhenSpin = {minusLine, plusLine, minusBet, plusBet};

    GameObject& spin = at("Spin", &mainGame, 240, 92, 140, 140);
    ui::image(spin, "UI/Button/Spin");
    auto& spinButton = spin.addComponent<HoldButton>();
    spinButton.onClick.addListener([&m] { m.DoSpin(); });
    spinButton.onPress.addListener([&m](bool down) { m.OnSpinPress(down); });
    ui::text(ui::node("Hint", &spin, 0, -82, 200, 20), "HOLD FOR AUTO", 11,
             Color::rgba8(220, 220, 255));
    m.butSpin = spin;
    auto& autoButton = ui::button(
        "AutoSpin", &mainGame, 0, 92 - 400, 140, 140, "UI/Button/Stop", "STOP",
        [&m] { m.ToggleAuto(); }, 22);
    // The stop icon is a white square: the label sits on the red ring below it.
    if (auto* stopLabel = autoButton.gameObject().find("Label")) {
        stopLabel->transform().setCentered({0, -44}, {100, 26});
        stopLabel->getComponent<engine::Text>()->fontSize = 17;
    }
    autoButton.gameObject().setActive(false);
    m.butAutoSpin = autoButton.gameObject();

    auto& payButton = ui::button("PayTableButton", &mainGame, 75 - 240, 92 - 400, 120, 52,
                                 "UI/Button/Purple", "PAYTABLE", nullptr, 16);
    auto& riskButton = ui::button("RiskButton", &mainGame, 405 - 240, 92 - 400, 120, 52,
                                  "UI/Button/Orange", "RISK", nullptr, 18);
    m.butRisk = riskButton.gameObject();
    m.butPayTable = payButton;
    m.butAuto = ui::button(
        "Auto", &mainGame, 75 - 240, 30 - 400, 120, 40, "UI/Button/Blue", "AUTO",
        [&m] { m.StartAuto(); }, 15);
    m.butMaxBet = ui::button(
        "MaxBet", &mainGame, 405 - 240, 30 - 400, 120, 40, "UI/Button/Green", "MAX BET",
        [&m] { m.MaxBet(); }, 15);

    // ---- panels over the main game
    // The lucky symbol's card, under the symbol (the machine owns the three children of
    // CardRandom, in their order); it follows the symbol (LuckyCard).
    GameObject& luckyFrame = at("LuckyFrame", &canvas, 240, 400, 170, 212);
    GameObject& cards = at("CardRandom", &canvas, 240, 400, 10, 10);
    GameObject& card0 = ui::node("Announcement", &cards, 0, 0, 300, 200);
    ui::image(card0, "Slots/FreeSpinsCard");
    // How many spins were won, on the card's corner.
    GameObject& count = ui::node("Count", &card0, 128, 76, 86, 86);
    ui::image(count, "Slots/CountBadge").raycastTarget = false;
    ui::text(ui::node("Text", &count, 0, 1, 60, 40), "+" + std::to_string(PayData::totalFreeSpins),
             22, Color::white(), engine::TextAnchor::MiddleCenter, true)
        .gameObject()
        .addComponent<engine::Outline>()
        .effectColor = engine::Color{0, 0, 0, 0.6f};
    auto& card0Group = card0.addComponent<engine::CanvasGroup>();
    auto& a0 = card0.addComponent<engine::Animator>();
    a0.onTrigger("Open", [g = Ref<engine::CanvasGroup>(card0Group),
                          c = Ref<GameObject>(card0)](engine::Animator&) {
        if (auto* o = c.get()) {
            o->transform().setLocalScale({0.3f, 0.3f, 1});
            engine::tween::scale(*o, {1, 1, 1}, 0.5).setEase(engine::Ease::OutBack);
        }
        if (auto* cg = g.get()) cg->alpha = 1;
    });
    a0.onTrigger("Close", [g = Ref<engine::CanvasGroup>(card0Group)](engine::Animator&) {
        if (auto* cg = g.get()) cg->alpha = 0;
    });
    card0.setActive(false);

    ui::image(luckyFrame, "Slots/RandomCard").raycastTarget = false;
    auto& luckyGroup = luckyFrame.addComponent<engine::CanvasGroup>();
    luckyGroup.alpha = 0;
    luckyGroup.blocksRaycasts = false;
    oneLine(ui::text(ui::node("Caption", &luckyFrame, 0, 74, 136, 24), "LUCKY SYMBOL", 15, kGold,
                     engine::TextAnchor::MiddleCenter, true));
    GameObject& card1 = ui::node("RandomSymbol", &cards, 0, 0, 96, 96);
    ui::image(card1, "", Color::white());
    auto& card1Group = card1.addComponent<engine::CanvasGroup>();
    card1Group.alpha = 0;
    auto& a1 = card1.addComponent<engine::Animator>();
    a1.onTrigger("Open", [g = Ref<engine::CanvasGroup>(card1Group)](engine::Animator&) {
        if (auto* cg = g.get()) cg->alpha = 1;
    });
    a1.onTrigger("Close", [g = Ref<engine::CanvasGroup>(card1Group)](engine::Animator&) {
        if (auto* cg = g.get()) cg->alpha = 0;
    });
    card1.addComponent<Floating>().setEnabled(false);
    GameObject& spot = ui::node("Spot", &cards, 238 - 240, 557 - 400, 10, 10);  // beside the count
    m.cardRandom = cards;
    auto& lucky = luckyFrame.addComponent<LuckyCard>();
    lucky.symbol = card1;
    lucky.symbolGroup = card1Group;
    lucky.spot = spot;
    lucky.frameGroup = luckyGroup;

    // Big win.
    GameObject& bigWin = ui::fill("BigWin", &canvas);
    GameObject& bigContent = ui::fill("Content", &bigWin);
    ui::image(bigContent, "", kBackdrop).cornerRadius = 0;
    GameObject& bigCaption = at("Caption", &bigContent, 240, 470, 400, 140);
    ui::image(bigCaption, "Slots/Captions/BigWin/0");
    auto& bigGif = bigCaption.addComponent<fx::GifImage>();
    bigGif.gifPath = "Slots/Captions/BigWin";
    // It pops in once, then only its shine goes round (frames 4 on are at full size).
    bigGif.loop = true;
    bigGif.from = 4;
    m.bigWinLabel = oneLine(ui::text(at("Value", &bigContent, 240, 360, 440, 70), "0", 48, kGold,
                                     engine::TextAnchor::MiddleCenter, true));
    bigContent.find("Value")->addComponent<engine::Outline>();
    bigContent.setActive(false);
    // The end of a free-spin series counts up the series' total under its own caption.
    auto& bigNote = oneLine(ui::text(at("Note", &bigContent, 240, 300, 400, 30), "", 20,
                                     Color::white(), engine::TextAnchor::MiddleCenter, true));
    auto& bigAnim = bigWin.addComponent<engine::Animator>();
    bigAnim.onTrigger("Open", [c = Ref<GameObject>(bigContent), w = Ref<GameObject>(bigWin),
                               gif = Ref<fx::GifImage>(bigGif),
                               note = Ref<engine::Text>(bigNote)](engine::Animator&) {
        const bool series = SlotMachine::Instance && SlotMachine::Instance->showTotalWin;
        if (auto* g = gif.get())
            g->gifPath = series ? "Slots/Captions/FreeSpins" : "Slots/Captions/BigWin";
        if (auto* n = note.get()) n->text = series ? "TOTAL WIN OF THE FREE SPINS" : "";
        if (auto* o = c.get()) o->setActive(true);
        // The counter runs 1 s + 4 s; the panel stays a moment on the total.
        if (auto* root = w.get())
            engine::tween::value(*root, 0, 1, 6.5).setOnComplete([c] {
                if (auto* o = c.get()) o->setActive(false);
            });
    });
    m.bigWinAnim = bigAnim;

    // Low-balance offer.
    GameObject& offer = ui::fill("SpecialOffer", &canvas);
    GameObject& offerContent = ui::fill("Content", &offer);
    ui::image(offerContent, "", kBackdrop).cornerRadius = 0;
    // The card keeps the dialog art's proportions, so its title sits on the ribbon.
    GameObject& offerCard = at("Card", &offerContent, 240, 420, 400, 400);
    ui::image(offerCard, "UI/Dialog");
    oneLine(ui::text(ui::node("Title", &offerCard, 0, 172, 260, 40), "SPECIAL OFFER", 24,
                     kRibbonText, engine::TextAnchor::MiddleCenter, true));
    auto& refill = offer.addComponent<RefillOffer>();
    refill.content = offerContent;
    refill.message = ui::text(ui::node("Text", &offerCard, 0, 60, 350, 120),
                              RefillOffer::messageText(false, 0), 18, kDialogText);
    refill.countdown = ui::text(ui::node("Countdown", &offerCard, 0, -30, 340, 40), "", 28,
                                Color::rgba8(200, 60, 120), engine::TextAnchor::MiddleCenter, true);
    // The refill's coins where the countdown stands while the refill waits.
    GameObject& gift = ui::node("Gift", &offerCard, 0, -30, 150, 80);
    for (int i : {0, 2, 1})  // the middle coin, raised, on top
        ui::image(
            ui::node(fmt::format("Coin{}", i), &gift, (i - 1) * 44.f, i == 1 ? 8.f : -4.f, 64, 64),
            "Icons/Coin")
            .raycastTarget = false;
    gift.setActive(false);
    refill.gift = gift;
    refill.take = ui::button("Take", &offerCard, -90, -130, 160, 56, "UI/Button/Green", "TAKE",
                             [r = Ref<RefillOffer>(refill)] {
                                 if (auto* o = r.get()) o->Take();
                             });
    offerContent.addComponent<engine::BackButton>().button =
        ui::button("OK", &offerCard, 90, -130, 160, 56, "UI/Button/Green", "OK",
                   [c = Ref<GameObject>(offerContent)] {
                       if (auto* o = c.get()) o->setActive(false);
                   });
    offerContent.setActive(false);
    ui::toggle(offer, offerContent, "Open", "Close");
    m.specialOffer = offer;

    // Jackpot caption.
    GameObject& caption = at("JackpotCaption", &canvas, 240, 430, 400, 140);
    ui::image(caption, "");
    auto& captionGif = caption.addComponent<fx::GifImage>();
    captionGif.timeWait = 0.12f;
    // The caption's frames would all be fading ones: it plays whole, rests on
    // its last frame and goes after a while of its own.
    captionGif.blurHide = false;
    captionGif.loop = false;
    caption.addComponent<ShownFor>().seconds = 3.5;
    m.fxImage = caption;
    GameObject& bonusCaption = at("BonusCaption", &canvas, 240, 430, 400, 140);
    ui::image(bonusCaption, "Slots/Captions/Bonus/0").raycastTarget = false;
    auto& bonusGif = bonusCaption.addComponent<fx::GifImage>();
    bonusGif.gifPath = "Slots/Captions/Bonus";
    bonusGif.timeWait = 0.1f;
    bonusGif.blurHide = false;
    bonusGif.loop = false;
    bonusCaption.addComponent<ShownFor>().seconds = 2.5;
    bonusCaption.setActive(false);
    canvas.addComponent<BonusCaption>().caption = bonusCaption;

    // Feature panels: chests, risk cards, fairy, coins and the level.
    GameObject& chestPanel = ui::fill("ChestPanel", &canvas);
    GameObject& chestContent = ui::fill("Content", &chestPanel);
    chestContent.setActive(false);
    GameObject& riskBack = ui::fill("RiskBackground", &canvas);
    ui::image(riskBack, "", kBackdrop).cornerRadius = 0;
    riskBack.setActive(false);
    m.riskBackground = riskBack;
    GameObject& riskPanel = ui::fill("RiskPanel", &canvas);
    GameObject& riskContent = ui::fill("Content", &riskPanel);
    riskContent.setActive(false);
    FeatureSlots slots{&m, &canvas, &chestPanel, &chestContent, &riskPanel, &riskContent, &level};
    buildFeaturePanels(slots);
    // The big win shows over the wild show's fairy and the coins (the panels built below, which
    // cannot open while a spin is presented, stay above it).
    bigWin.transform().setAsLastSibling();

    table.settingBonus.clear();
    for (const auto& f : content.features) {
        SettingBonus b;
        b.tyleStyle = f.kind;
        b.description = f.description;
        if (f.kind == TyleStyle::Bonus) b.bonusObj = chestPanel;
        if (f.kind == TyleStyle::Wild) b.bonusObj = riskPanel;
        if (f.kind == TyleStyle::Other) b.bonusObj = booster;
        table.settingBonus.push_back(std::move(b));
    }

    buildPayTablePanel(s, &canvas, payButton.gameObject());
    buildRankingPanel(&canvas, m);
    buildWheelPanel(&canvas, m);

    // The jackpot notice, over everything (a claim may be answered while the wheel is open).
    GameObject& notice = ui::fill("JackpotNotice", &canvas);
    GameObject& noticeContent = ui::fill("Content", &notice);
    ui::image(noticeContent, "", kBackdrop).cornerRadius = 0;
    GameObject& noticeCard = at("Card", &noticeContent, 240, 420, 400, 400);
    ui::image(noticeCard, "UI/Dialog");
    oneLine(ui::text(ui::node("Title", &noticeCard, 0, 172, 260, 40), "JACKPOT!", 24, kRibbonText,
                     engine::TextAnchor::MiddleCenter, true));
    ui::image(ui::node("Crown", &noticeCard, 0, 80, 96, 96), "Icons/Crown").raycastTarget = false;
    auto& jackpotNotice = notice.addComponent<JackpotNotice>();
    jackpotNotice.content = noticeContent;
    jackpotNotice.message = ui::text(ui::node("Text", &noticeCard, 0, -25, 350, 100), "", 20,
                                     kDialogText, engine::TextAnchor::MiddleCenter, true);
    noticeContent.addComponent<engine::BackButton>().button =
        ui::button("OK", &noticeCard, 0, -130, 180, 56, "UI/Button/Green", "OK",
                   [c = Ref<GameObject>(noticeContent)] {
                       if (auto* o = c.get()) o->setActive(false);
                   });
    noticeContent.setActive(false);
    m.onJackpotPaid = [n = Ref<JackpotNotice>(jackpotNotice)](double pot) {
        if (auto* j = n.get()) j->paid(pot);
    };
    (void)scene;
}

void buildLobbyScene(engine::Scene& scene) {
    GameObject& camera = GameObject::create("Main Camera");
    camera.tag = "MainCamera";
    camera.addComponent<engine::Camera>();
    GameObject& canvas = GameObject::createUI("Canvas");
    canvas.transform().setStretch();
    canvas.addComponent<engine::Canvas>();
    auto& lobby = canvas.addComponent<LobbyManager>();
    ui::image(ui::fill("Background", &canvas), "Backgrounds/Lobby");
    ui::image(at("Header", &canvas, 240, 760, 480, 80), "UI/Header");
    ui::text(at("Title", &canvas, 240, 762, 360, 50), "SLOT GAMES", 30, kGold,
             engine::TextAnchor::MiddleCenter, true);
    ui::button("Back", &canvas, 34 - 240, 760 - 400, 56, 56, "UI/Button/Back", "",
               [] { engine::Engine::current().scenes().loadScene(1); });

    // One banner per game, stacked under the header: the name on its plaque, three of the
    // game's own symbols in the reel window and the PLAY pill, the same green button as
    // everywhere else. The whole banner takes the tap.
    struct Tile {
        const char* scene;
        const char* title;
        const char* symbol;
        void (LobbyManager::*load)();
        float y;
    };
    const Tile tiles[] = {
        {"Game", "FRUIT FIESTA", "Slots/Symbols/Cherry", &LobbyManager::LoadGame3, 602},
        {"Game2", "CLASSIC SEVENS", "Slots/Symbols/Seven", &LobbyManager::LoadGame1, 386},
        {"Game3", "LUCKY CHARMS", "Slots/Symbols/Horseshoe", &LobbyManager::LoadGame2, 170}};
    for (const auto& t : tiles) {
        Ref<LobbyManager> l(lobby);
        auto load = t.load;
        auto& b = ui::button(std::string("Tile") + t.scene, &canvas, 0, t.y - 400, 440, 196,
                             std::string("Lobby/") + t.scene, "", [l, load] {
                                 if (auto* lm = l.get()) (lm->*load)();
                             });
        GameObject& tile = b.gameObject();
        GameObject& name = ui::node("Name", &tile, 0, 64, 270, 34);
        oneLine(ui::text(name, t.title, 22, kGold, engine::TextAnchor::MiddleCenter, true));
        name.addComponent<engine::Outline>();
        for (int i = 0; i < 3; ++i)
            ui::image(ui::node(fmt::format("Symbol{}", i), &tile, -162 + i * 68.f, -25, 56, 56),
                      t.symbol)
                .raycastTarget = false;
        GameObject& play = ui::node("Play", &tile, 112, -25, 156, 54);
        ui::image(play, "UI/Button/Green").raycastTarget = false;
        GameObject& label = ui::fill("Label", &play);
        oneLine(
            ui::text(label, "PLAY", 22, Color::white(), engine::TextAnchor::MiddleCenter, true));
        label.addComponent<engine::Outline>().effectColor = engine::Color{0, 0, 0, 0.6f};
    }
    (void)scene;
}

}  // namespace tarvolo::slots
