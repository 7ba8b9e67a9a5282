/*
 * Builds the main scene in code, one region of the screen per builder function, and wires the
 * pieces together. buildMainScreen makes the canvas and the controller objects first, because the
 * builders store references to their texts, buttons and panels in GameController as they go. The
 * wheel's controller is passed on to the play area and the side menu's to the wallet screens,
 * which fixes the order of those calls. Objects made later under the same parent are drawn above
 * earlier ones, so the order also sets what covers what. Button callbacks look up their target at
 * the tap, through a Ref or an Instance, and do nothing when it is gone.
 */
#include "app/main_screen.h"

#include <cmath>
#include <glm/trigonometric.hpp>

#include "account/check_fraud_ip.h"
#include "account/location_service.h"
#include "app/game_controller.h"
#include "app/more_spin_panel.h"
#include "app/radial_layout.h"
#include "app/screen_art.h"
#include "app/screen_widgets.h"
#include "app/start_up_controller.h"
#include "app/wheel_content.h"
#include "app/wheel_controller.h"
#include "app/wheel_decorations.h"
#include "app/wheel_math.h"
#include "earning/max_ads_manager.h"
#include "earning/survey_manager.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/media/animator.h"
#include "engine/media/renderers.h"
#include "engine/media/resources.h"
#include "engine/physics2d/collider2d.h"
#include "engine/tween/tween.h"
#include "wallet/side_menu_controller.h"
#include "wallet/slide_in_menu.h"
#include "wallet/wallet_screens.h"

namespace tarvolo {
namespace {

using namespace widgets;
using engine::Color;
using engine::GameObject;

// The wheel sits between the counters and the spin button, sized so its pointer clears the
// counters and the spin button clears the bottom banner's strip.
constexpr float kWheelSize = 414;
constexpr float kFaceSize = 358;
// Half the face is 179, so pins centred at 175 sit on its edge; the lights at 197 lie between that
// edge and the wheel's own half size of 207.
constexpr float kPinRadius = 175;
constexpr float kLightRadius = 197;
constexpr int kRimLights = 18;
constexpr glm::vec2 kWheelCentre{0, 22};
// The play controls stay above the strip a bottom banner covers (50 px high, 320 wide).
constexpr glm::vec2 kSpinButtonAt{0, -262};
// Centred at y -262, the button spans -336 to -188, just under the wheel, whose lower edge is at
// 22 - 207 = -185.
constexpr float kSpinButtonSize = 148;

// Wraps an action for a button. The controller is looked up at each tap instead of being captured,
// so a tap with no controller in place does nothing.
template <class Fn>
std::function<void()> onController(Fn fn) {
    return [fn] {
        if (auto* gc = GameController::Instance.get()) fn(*gc);
    };
}

engine::AudioClipPtr clip(std::string_view path) { return engine::resources().clip(path); }

struct Built {
    GameController* controller = nullptr;
    WheelController* wheel = nullptr;
};

void buildHeader(GameObject& canvas, GameController& gc) {
    auto& header = image("Header", canvas, art::Header, {0, 352}, {480, 96});
    // The menu is inactive while closed, so it is found under the canvas, not among active objects.
    engine::Ref<GameObject> canvasRef(&canvas);
    // buildSideMenu runs after this function, so the menu does not exist yet; finding it by name
    // has to wait for the tap. Renaming "SideMenu" there would leave this button without effect.
    button("MenuButton", header.gameObject(), art::ButtonMenu, "", {-196, 0}, {64, 64},
           [canvasRef] {
               if (auto* c = canvasRef.get())
                   if (auto* menu = c->find("SideMenu"))
                       if (auto* slide = menu->getComponent<SlideInMenu>())
                           slide->setTargetState(true);
           });
    auto& frame = image("PhotoFrame", header.gameObject(), art::IconUser, {-124, 0}, {68, 68});
    // The photo is a child of the icon and so is drawn over it; it starts fully transparent and
    // takes no taps.
    auto& photo =
        node("Photo", frame.gameObject(), {0, 0}, {60, 60}).addComponent<engine::RawImage>();
    photo.raycastTarget = false;
    photo.color = Color::clear();  // the user icon shows until a picture has arrived
    gc.photoImg = engine::Ref<engine::RawImage>(&photo);
    auto& name = label("UserName", header.gameObject(), "", {40, 8}, {240, 40}, 24, Color::white(),
                       engine::TextAnchor::MiddleLeft);
    name.fontStyle = engine::FontStyle::Bold;
    gc.userName = engine::Ref<engine::Text>(&name);
    label("Greeting", header.gameObject(), "Spin & win tokens", {40, -22}, {240, 24}, 16,
          Color::rgba8(255, 226, 140), engine::TextAnchor::MiddleLeft);
}

void buildCounters(GameObject& canvas, GameController& gc) {
    auto& row = node("Counters", canvas, {0, 274}, {460, 60});
    // Builds one pill and returns its value text, which is all the controller needs to update the
    // number. The names given here form paths such as "Canvas/Counters/Tokens/Value" in mainpaths,
    // so a rename must be made in both places.
    auto counter = [&](const char* name, std::string_view icon, float x,
                       const char* caption) -> engine::Text& {
        auto& pill = image(name, row, art::Counter, {x, 0}, {200, 56});
        image("Icon", pill.gameObject(), icon, {-78, 0}, {48, 48});
        label("Caption", pill.gameObject(), caption, {18, 14}, {130, 20}, 13, gold());
        return label("Value", pill.gameObject(), "0", {18, -6}, {130, 34}, 26, Color::white());
    };
    gc.tokenTxt = engine::Ref<engine::Text>(&counter("Tokens", art::IconToken, -112, "TOKENS"));
    gc.spinsNumTxt = engine::Ref<engine::Text>(&counter("Spins", art::IconSpin, 112, "SPINS"));
}

// Two groups share the wheel's centre: the face, labels and pins hang under WheelObj, the part
// given to the controller as wheelObj, while the rim, lights, hub and pointer hang under the wheel
// itself. Turning WheelObj therefore carries the pins past a pointer that stays still. A part
// added to the wrong group would turn, or stand still, with it.
WheelController& buildWheel(GameObject& canvas) {
    const auto& content = wheelContent();
    const int n = static_cast<int>(content.prizes.size());
    const int step = wheelSegmentStep(n);

    // Glow and stand are made before the wheel so that they are drawn behind it.
    image("WheelGlow", canvas, art::WheelGlow, kWheelCentre, {500, 500});
    image("WheelStand", canvas, art::WheelStand, {0, -178}, {280, 112});

    auto& wheel = node("Wheel", canvas, kWheelCentre, {kWheelSize, kWheelSize});
    auto& turner = node("WheelObj", wheel, {0, 0}, {kFaceSize, kFaceSize});
    // The face's segments run clockwise; mirrored, they run the way the wheel's
    // angles count (segment i at +i x step), so label i sits on its colour.
    const bool hasFace = n >= art::kWheelMinSegments && n <= art::kWheelMaxSegments;
    // A prize count outside the range of face pictures gets an empty picture path and a purple
    // tint instead. The corner radius of half the side, 179, rounds the square into a disc.
    auto& face =
        image("Face", turner, hasFace ? art::wheelFace(n) : std::string(), {0, 0},
              {kFaceSize, kFaceSize}, hasFace ? Color::white() : Color::rgba8(120, 60, 160));
    face.cornerRadius = kFaceSize / 2;
    face.transform().setLocalScale({-1, 1, 1});

    auto& labels = node("Labels", turner, {0, 0}, {kFaceSize, kFaceSize});
    auto& layout = labels.addComponent<RadialLayout>();
    // 358 x 0.35 puts the labels about 125 from the centre, roughly 70% of the way to the face's
    // edge.
    layout.radius = kFaceSize * 0.35f;
    layout.stepDegrees = static_cast<float>(step);
    // Every label reads upright at rest: one in the lower half turns its text half a turn.
    layout.keepUpright = true;
    // An empty label, switched off and handed to the controller as itemReward. No prize text is
    // written in this function; it sits under the object with the RadialLayout, so its place there
    // follows the layout's step and radius.
    auto& item = node("ItemReward", labels, {0, layout.radius}, {100, 48});
    auto& itemText = label("Text", item, "", {0, 0}, {100, 48}, 28, Color::white());
    itemText.fontStyle = engine::FontStyle::Bold;
    itemText.wrap = false;
    // Child 0 is the text made just above, the item's first child. Anything inserted before it
    // would get the outline instead.
    auto& rim = item.child(0).addComponent<engine::Outline>();
    rim.effectColor = Color{0.08f, 0.02f, 0.12f, 0.85f};
    rim.effectDistance = {1.5f, 1.5f};
    item.setActive(false);

    auto& pins = node("Pins", turner, {0, 0}, {kFaceSize, kFaceSize});
    for (int k = 0; k < n; ++k) {
        // Segment k is centred at k x step, so the half step puts each pin on the border between
        // two segments. Angles start at the top and grow counter-clockwise, hence the minus sign
        // on x: with a step of 45, pin 0 stands at 22.5 degrees, about (-67, 162).
        const float a = glm::radians((k + 0.5f) * step);
        auto& pin = image("Pin" + std::to_string(k), pins, art::WheelPin,
                          {-kPinRadius * std::sin(a), kPinRadius * std::cos(a)}, {18, 18});
        // As triggers, the pin and the pointer tip report their overlap without pushing each
        // other, so contact does not disturb the wheel's turn.
        auto& collider = pin.gameObject().addComponent<engine::CircleCollider2D>();
        collider.radius = 8;
        collider.isTrigger = true;
        pin.gameObject().addComponent<DotForSound>();
    }

    // Made after WheelObj, the rim is drawn over the outer part of the pins, which reach 175 + 9 =
    // 184 from the centre.
    image("Rim", wheel, art::WheelRim, {0, 0}, {kWheelSize, kWheelSize});
    auto& lights = node("Lights", wheel, {0, 0}, {kWheelSize, kWheelSize});
    for (int k = 0; k < kRimLights; ++k) {
        // Eighteen lights stand 20 degrees apart with light 0 at the top; light 1 lands at about
        // (-67, 185). The float 360 keeps the division exact enough for a light count that does
        // not divide 360.
        const float a = glm::radians(k * 360.0f / kRimLights);
        auto& light = image("Light" + std::to_string(k), lights, art::WheelLightOff,
                            {-kLightRadius * std::sin(a), kLightRadius * std::cos(a)}, {23, 23});
        light.gameObject().addComponent<DotLight>();
    }
    auto& flash = lights.addComponent<LightFlash>();
    flash.lightsParent = engine::Ref<GameObject>(&lights);
    // The unlit picture is at index 0 and the lit one at index 1; the lights above are built with
    // the unlit one.
    flash.dots = {sprite(art::WheelLightOff), sprite(art::WheelLightOn)};

    image("Hub", wheel, art::WheelHub, {0, 0}, {80, 80});
    auto& pointer = image("Pointer", wheel, art::WheelPointer, {0, 194}, {52, 74});
    // The tip's box is centred at 194 - 22 = 172 above the wheel's centre and covers 158 to 186. A
    // pin passing the top covers 167 to 183, so it meets the box; moving the pointer, the offset
    // or the pin radius alone can break that contact.
    auto& tip = pointer.gameObject().addComponent<engine::BoxCollider2D>();
    tip.size = {12, 28};
    tip.offset = {0, -22};
    tip.isTrigger = true;

    // Music and whirr have a source each, so one can start or stop without the other. Both loop,
    // so a sound that has been started goes on until it is stopped.
    auto& music = GameObject::create("WheelMusic", &wheel).addComponent<engine::AudioSource>();
    music.clip = clip(art::SoundWheelMusic);
    music.loop = true;
    auto& whirr = GameObject::create("SpinSound", &wheel).addComponent<engine::AudioSource>();
    whirr.clip = clip(art::SoundSpinLoop);
    whirr.loop = true;

    auto& animator = wheel.addComponent<engine::Animator>();
    engine::Ref<GameObject> wheelRef(&wheel);
    // The wheel is set to 85% and grows to full size in 0.45 seconds, overshooting slightly
    // because of the OutBack ease. The handler is bound to the name "Show", which must match the
    // trigger that is fired.
    animator.onTrigger("Show", [wheelRef](engine::Animator&) {
        auto* w = wheelRef.get();
        if (!w) return;
        w->transform().setLocalScale({0.85f, 0.85f, 1});
        engine::tween::scale(*w, {1, 1, 1}, 0.45).setEase(engine::Ease::OutBack);
    });

    auto& ticks = wheel.addComponent<TickPlayer>();
    ticks.tickClip = clip(art::SoundTick);

    auto& controller = wheel.addComponent<WheelController>();
    // This is the same prize list whose size chose the face, the pins and the label step. A
    // different list here would no longer match the segments the player sees.
    controller.wheelRewards = content.prizes;
    controller.animator = engine::Ref<engine::Animator>(&animator);
    controller.wheelObj = engine::Ref<GameObject>(&turner);
    controller.itemReward = engine::Ref<GameObject>(&item);
    controller.audioSource = engine::Ref<engine::AudioSource>(&music);
    controller.fxSouce = engine::Ref<engine::AudioSource>(&whirr);
    return controller;
}

void buildPlayArea(GameObject& canvas, GameController& gc, WheelController& wheel) {
    auto& spin = button("SpinButton", canvas, art::ButtonSpin, "", kSpinButtonAt,
                        {kSpinButtonSize, kSpinButtonSize},
                        onController([](GameController& c) { c.onSpinButton(); }));
    // The spin button goes to the wheel's controller, while its click action goes to
    // GameController; both take part in a spin.
    wheel.spinBut = engine::Ref<engine::Button>(&spin);
    gc.spinBtnClip = clip(art::SoundButtonClick);
    gc.addTokenClip = clip(art::SoundCoins);

    // As a child of the spin button the hand moves and hides with it, and its position is counted
    // from the button's centre.
    auto& hand = image("HandIndicator", spin.gameObject(), art::HandIndicator, {62, -44}, {84, 84});
    auto& bob = hand.gameObject().addComponent<Floating>();
    bob.floatStrength = 8;
    bob.speed = 5;
    gc.handIndicator = engine::Ref<GameObject>(&hand.gameObject());

    // Out of spins, the offer takes the spin button's place and covers it whole.
    const float offer = kSpinButtonSize + 8;
    // The offer is 148 + 8 = 156 px wide on the same centre, so it reaches 4 px past the spin
    // button on each side.
    auto& more = node("MoreSpins", canvas, kSpinButtonAt, {offer, offer});
    auto& moreBtn = button("Button", more, art::ButtonGetSpins, "", {0, 0}, {offer, offer},
                           onController([](GameController& c) {
                               // Switching the panel on is enough to refresh it:
                               // MoreSpinPanel::onEnable checks the survey and video offers again.
                               if (auto* p = c.moreSpinPanel.get()) p->setActive(true);
                           }));
    image("Icon", moreBtn.gameObject(), art::IconGift, {0, 30}, {52, 52});
    auto& moreText = label("Text", moreBtn.gameObject(), "Get more\nspins", {0, -24}, {112, 52}, 21,
                           Color::white());
    moreText.fontStyle = engine::FontStyle::Bold;
    auto& moreRim = moreText.gameObject().addComponent<engine::Outline>();
    moreRim.effectColor = Color{0.05f, 0.25f, 0.1f, 0.9f};
    moreRim.effectDistance = {1.2f, 1.2f};
    more.addComponent<Floating>().floatStrength = 3;
    // Hidden at first, so the spin button is the one in view until the controller shows the offer
    // through moreSpins.
    more.setActive(false);
    gc.moreSpins = engine::Ref<GameObject>(&more);

    // The button is built without an action; code that needs it reaches it through redeemBtn.
    auto& redeem = button("RedeemButton", canvas, art::ButtonGreen, "Redeem",
                          {-168, kSpinButtonAt.y}, {124, 56}, {}, 20);
    gc.redeemBtn = engine::Ref<engine::Button>(&redeem);

    // Right of the banner's strip, so an ad never hides it.
    auto& version = label("VersionText", canvas, "", {200, -384}, {72, 22}, 14,
                          Color{1, 1, 1, 0.8f}, engine::TextAnchor::MiddleRight);
    gc.versionTxt = engine::Ref<engine::Text>(&version);
}

// Points can be earned while the menu is closed, and GameController credits them through
// SideMenuController::Instance. That is why the controller has an object of its own, outside the
// panel that is switched off at the end of this function.
SideMenuController& buildSideMenu(GameObject& canvas) {
    // The controller stays awake while the menu panel is closed.
    auto& menu = GameObject::create("SideMenuController").addComponent<SideMenuController>();
    auto& root = fill("SideMenu", canvas);
    root.tag = "menu";
    blocker(root);
    // Centred at -60 and 360 wide, the panel spans x -240 to 120, flush with the left side of a
    // 480 wide screen. It takes taps itself, so a tap between its buttons stays on the panel.
    auto& panel = image("Panel", root, art::SideMenu, {-60, 0}, {360, 800});
    panel.raycastTarget = true;
    // The slide component sits on the full-screen root but moves the inner panel.
    auto& slide = root.addComponent<SlideInMenu>();
    slide.panel = engine::Ref<GameObject>(&panel.gameObject());
    label("Title", panel.gameObject(), "Menu", {0, 340}, {300, 50}, 30).fontStyle =
        engine::FontStyle::Bold;
    image("PointsIcon", panel.gameObject(), art::IconPoints, {-120, 260}, {56, 56});
    auto& points = label("Points", panel.gameObject(), "Points : 0", {30, 260}, {230, 44}, 24,
                         gold(), engine::TextAnchor::MiddleLeft);
    menu.pointsTxt = engine::Ref<engine::Text>(&points);
    engine::Ref<SlideInMenu> slideRef(&slide);
    // The back key is tied to the close button, so both ways out run the same slide and neither
    // switches the root off directly.
    root.addComponent<engine::BackButton>().button = button(
        "CloseButton", panel.gameObject(), art::ButtonClose, "", {140, 340}, {56, 56}, [slideRef] {
            if (auto* s = slideRef.get()) s->setTargetState(false);
        });
    // The slot games live in their own scenes, reached through their lobby.
    button(
        "SlotsButton", panel.gameObject(), art::ButtonPurple, "Slot games", {0, -238}, {260, 56},
        [] { engine::Engine::current().scenes().loadScene("Lobby"); }, 22);
    button("ExitButton", panel.gameObject(), art::ButtonRed, "Exit", {0, -300}, {260, 56},
           onController([](GameController& c) { c.onExitBtn(); }), 22);
    // Switched off once everything is built; from here the header's menu button brings it back
    // through SlideInMenu.
    root.setActive(false);
    return menu;
}

// The daily-reward strip: one cell per day (child 1 the reward, child 3 the day), the
// current day lifted and lit.
void buildDailyStrip(GameObject& parent, glm::vec2 at) {
    const auto& dayRewards = wheelContent().dayRewards;
    const int cells = 7;
    const float cellW = 54, gap = 4;
    // Seven cells of 54 + 4 make the strip 406 wide.
    auto& strip = node("DailyStrip", parent, at, {cells * (cellW + gap), 96});
    label("Title", strip, "Daily rewards", {0, 56}, {300, 26}, 18, ink()).fontStyle =
        engine::FontStyle::Bold;
    auto& controller = strip.addComponent<StartUpController>();
    for (int i = 0; i < cells; ++i) {
        // Centres the row on the strip: cell 0 is at -3 x 58 = -174, cell 3 at 0 and cell 6 at
        // 174. Dividing by 2.0f keeps the halves an even number of cells would give.
        const float x = (i - (cells - 1) / 2.0f) * (cellW + gap);
        auto& cell = node("Day" + std::to_string(i + 1), strip, {x, -4}, {cellW, 84});
        // The order of creation is what gives the children their indexes: Back is 0, Reward 1,
        // Icon 2, Day 3, Today 4. A new part belongs after these, or the reward and day texts move
        // to other indexes.
        auto& back =
            image("Back", cell, art::PanelDark, {0, 0}, {cellW, 84}, Color::rgba8(90, 70, 150));
        label("Reward", cell, "", {0, -22}, {cellW - 4, 22}, 14, gold());
        image("Icon", cell, art::IconToken, {0, 6}, {30, 30});
        label("Day", cell, "", {0, 30}, {cellW - 4, 18}, 12, Color::white());
        auto& today = image("Today", cell, {}, {0, -40}, {cellW - 10, 5}, gold());
        today.gameObject().setActive(false);
        // The toggle only holds which day is shown as today: switched off as a component it
        // takes no tap and the cell keeps its colours (a non-interactable control would be
        // drawn greyed, the lit day with it).
        auto& toggle = cell.addComponent<engine::Toggle>();
        toggle.setEnabled(false);
        // The listener outlives this function, so it holds Refs and checks each one before use.
        engine::Ref<GameObject> cellRef(&cell), todayRef(&today.gameObject());
        engine::Ref<engine::Image> backRef(&back);
        toggle.onValueChanged.addListener([cellRef, todayRef, backRef](bool on) {
            if (auto* t = todayRef.get()) t->setActive(on);
            if (auto* b = backRef.get()) b->color = on ? Color::rgba8(240, 150, 40) : b->color;
            if (auto* c = cellRef.get(); c && on) {
                c->addComponent<Floating>().floatStrength = 3;  // the current day bobs gently
            }
        });
        // Cells are added in day order, so daysRewards[0] is the cell of day 1.
        controller.daysRewards.emplace_back(&cell);
    }
    controller.reward = dayRewards;
}

// The more-spins panel: the daily strip, the video offer and the survey offer.
void buildMoreSpinPanel(GameObject& canvas, GameController& gc) {
    // The root fills the screen and the card sits on it; opening and closing switch the root, so
    // the two come and go together.
    auto& more = fill("MoreSpinPanel", canvas);
    blocker(more);
    auto& card = image("Card", more, art::Panel, {0, 0}, {440, 620});
    card.raycastTarget = true;
    label("Title", card.gameObject(), "Out of spins!", {0, 262}, {340, 50}, 30, ink()).fontStyle =
        engine::FontStyle::Bold;
    buildDailyStrip(card.gameObject(), {0, 160});
    label("Hint", card.gameObject(), "Watch a video for spins or answer a survey for points.",
          {0, 70}, {380, 52}, 19, ink());
    // The component sits on the object that is switched on and off, which is what makes its
    // onEnable run at each opening.
    auto& panel = more.addComponent<MoreSpinPanel>();
    auto& video = iconButton("VideoButton", card.gameObject(), art::ButtonBlue, art::IconVideo,
                             "Watch video", {0, -6}, {300, 76}, [] {
                                 if (auto* p = MoreSpinPanel::Instance.get()) p->onVideoBtn();
                             });
    // Both offer buttons start off and are switched on by checkVideoAd and checkSurvey when there
    // is something to start, so an early tap cannot ask for a missing video or survey.
    video.setInteractable(false);
    auto& videoDes =
        label("VideoDes", card.gameObject(), "Loading Video...", {0, -62}, {400, 30}, 18, ink());
    auto& survey = iconButton("SurveyButton", card.gameObject(), art::ButtonPurple, art::IconSurvey,
                              "Answer survey", {0, -146}, {300, 76}, [] {
                                  if (auto* m = SurveyManager::Instance.get()) m->startSurvey();
                              });
    survey.setInteractable(false);
    // Room for two lines: the survey network's messages run long.
    auto& surveyDes = label("SurveyDes", card.gameObject(), "No Survey available", {0, -214},
                            {400, 52}, 18, ink());
    panel.videoAdBtn = engine::Ref<engine::Button>(&video);
    panel.videoAdDes = engine::Ref<engine::Text>(&videoDes);
    panel.surveyBtn = engine::Ref<engine::Button>(&survey);
    panel.surveyDes = engine::Ref<engine::Text>(&surveyDes);
    engine::Ref<GameObject> moreRef(&more);
    more.addComponent<engine::BackButton>().button = button(
        "CloseButton", card.gameObject(), art::ButtonClose, "", {190, 280}, {56, 56}, [moreRef] {
            if (auto* m = moreRef.get()) m->setActive(false);
        });
    // The card pops in each time the panel opens.
    engine::Ref<GameObject> cardRef(&card.gameObject());
    // MoreSpinPanel calls this from onEnable. Setting the scale to 0.8 first gives each opening
    // the same start; a card left at full size would have nothing to grow. Scaling the card and
    // not the root keeps the backdrop still.
    panel.onShown = [cardRef] {
        if (auto* c = cardRef.get()) {
            c->transform().setLocalScale({0.8f, 0.8f, 1});
            engine::tween::scale(*c, {1, 1, 1}, 0.3).setEase(engine::Ease::OutBack);
        }
    };
    more.setActive(false);
    gc.moreSpinPanel = engine::Ref<GameObject>(&more);
}

void buildPanels(GameObject& canvas, GameController& gc) {
    buildMoreSpinPanel(canvas, gc);

    auto& dialogs = fill("Dialogs", canvas);
    auto earning = dialog("EarningDialog", dialogs, "Congratulations!", "", "OK", {});
    engine::Ref<GameObject> earningRef(earning.root);
    // The click handler is added after the call because the dialog's root, which it has to close,
    // is known only once dialog() has returned.
    earning.ok->onClick.addListener([earningRef] {
        if (auto* d = earningRef.get()) d->setActive(false);
    });
    // The message is left empty here: the earning code writes it through earningTxt when a video
    // or survey pays out.
    gc.earningDialog = earningRef;
    gc.earningTxt = engine::Ref<engine::Text>(earning.message);

    // Unlike the plain notices, this dialog's button leaves the game instead of closing the
    // dialog.
    auto loginError =
        dialog("LoginErrorDialog", dialogs, "Signed in elsewhere",
               "Your account has just been signed in on another device. Only one device can play "
               "at a time.",
               "Exit", onController([](GameController& c) { c.onExitBtn(); }));
    styleAsLeave(*loginError.ok);
    gc.loginErrorDialog = engine::Ref<GameObject>(loginError.root);

    // Builds a notice whose OK button just closes it. The click handler copies the Ref, since it
    // runs long after this local variable is gone.
    auto simple = [&](const char* name, const char* title, const char* message) {
        auto d = dialog(name, dialogs, title, message, "OK", {});
        engine::Ref<GameObject> ref(d.root);
        d.ok->onClick.addListener([ref] {
            if (auto* r = ref.get()) r->setActive(false);
        });
        return ref;
    };
    gc.adAlertDialog = simple("AdAlertDialog", "No video",
                              "The video did not start in time. Please try again in a moment.");
    // Without the address lookup no video loads for the rest of this visit.
    gc.networkErrorAlertDialog =
        simple("NetworkErrorDialog", "No connection",
               "We could not reach the network, so videos cannot load now. Check your internet "
               "connection and start the game again.");

    // Title, message and retry caption are all handed to the controller, so one dialog can be
    // worded for different start-up failures.
    auto startup = dialog("StartupErrorDialog", dialogs, "Connection problem", "", "Retry",
                          onController([](GameController& c) { c.onStartupRetryBtn(); }));
    gc.startupErrorDialog = engine::Ref<GameObject>(startup.root);
    gc.startupErrorTxt = engine::Ref<engine::Text>(startup.message);
    gc.startupErrorTitle = engine::Ref<engine::Text>(startup.title);
    // Retry and Exit side by side: an outage never leaves the player without a way out.
    startup.ok->transform().setAnchoredPosition({-100, -180});
    // At 180 wide and centred on -100 and 100, the buttons cover -190 to -10 and 10 to 190,
    // leaving a gap of 20.
    startup.ok->transform().setSizeDelta({180, 80});
    if (auto* caption = startup.ok->gameObject().getComponentInChildren<engine::Text>(true))
        gc.startupRetryCaption = engine::Ref<engine::Text>(caption);
    // Back on the outage dialog leaves the game, as its Exit button does.
    startup.back->button =
        button("ExitButton", *startup.ok->gameObject().parent(), art::ButtonRed, "Exit",
               {100, -180}, {180, 80}, onController([](GameController& c) { c.onExitBtn(); }));

    // The back key with nothing open asks whether to leave the game.
    auto quit = dialog("QuitDialog", dialogs, "Leave Tarvolo?",
                       "Your tokens and points are saved. See you soon!", "Stay", {});
    engine::Ref<GameObject> quitRef(quit.root);
    quit.ok->onClick.addListener([quitRef] {
        if (auto* q = quitRef.get()) q->setActive(false);
    });
    quit.ok->transform().setAnchoredPosition({-100, -180});
    quit.ok->transform().setSizeDelta({180, 80});
    // Added to the parent of the Stay button, so both share the card and its coordinates.
    button("QuitButton", *quit.ok->gameObject().parent(), art::ButtonRed, "Quit", {100, -180},
           {180, 80}, onController([](GameController& c) { c.onExitBtn(); }));
    // Layer -1 ranks this handler behind those of open menus and dialogs; otherwise it could ask
    // about quitting while a panel waits to be closed. It uses an action because no button on the
    // screen opens this dialog.
    auto& askToQuit = canvas.addComponent<engine::BackButton>();
    askToQuit.layer = -1;
    askToQuit.action = [quitRef] {
        if (auto* q = quitRef.get()) q->setActive(true);
        return true;
    };

    // The video cover must start hidden, as AdLoadTimeOut reads its active state as a video still
    // awaited. The wait panel is left on, so the screen starts covered while the account loads.
    gc.LoadingPanel = engine::Ref<GameObject>(&cover("LoadingPanel", canvas, "Starting video..."));
    gc.LoadingPanel->setActive(false);
    gc.WaitPanel = engine::Ref<GameObject>(&cover("WaitPanel", canvas, "Loading your account..."));
    // The start-up error dialog must show above the wait panel it replaces.
    dialogs.transform().setAsLastSibling();
}

}  // namespace

void buildMainScreen(engine::Scene&) {
    auto& cameraObject = GameObject::create("Main Camera");
    cameraObject.tag = "MainCamera";
    cameraObject.addComponent<engine::Camera>();

    auto& canvas = GameObject::createUI("Canvas");
    canvas.transform().setCentered({0, 0}, {engine::kCanvasWidth, engine::kCanvasHeight});
    canvas.addComponent<engine::Canvas>();
    // First child of the canvas, so everything built later is drawn over it.
    image("Background", canvas, art::BackgroundMain, {0, 0},
          {engine::kCanvasWidth, engine::kCanvasHeight}, Color::rgba8(60, 30, 110));

    auto& controllerObject = GameObject::create("GameController");
    // Must exist before the builders run, as they fill in its references. The managers below also
    // get root objects of their own, so closing a panel on the canvas does not switch them off.
    auto& gc = controllerObject.addComponent<GameController>();
    GameObject::create("MaxAdsManager").addComponent<MaxAdsManager>();
    GameObject::create("SurveyManager").addComponent<SurveyManager>();
    GameObject::create("CheckFraudIP").addComponent<CheckFraudIP>();
    GameObject::create("LocationService").addComponent<LocationService>();

    buildHeader(canvas, gc);
    buildCounters(canvas, gc);
    auto& wheel = buildWheel(canvas);
    buildPlayArea(canvas, gc, wheel);
    auto& menu = buildSideMenu(canvas);
    // Comes before buildPanels, so the dialogs are placed above whatever the wallet screens add to
    // the canvas.
    buildWalletScreens(canvas, menu);
    buildPanels(canvas, gc);
    // Runs after buildPanels has moved the dialogs to the end, so anything it adds to the canvas
    // comes after them.
    buildVersionGate(canvas);
}

}  // namespace tarvolo
