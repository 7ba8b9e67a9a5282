/*
 * Builds the wallet's panels, dialogs and side menu entries in code and wires them to their
 * controllers. Each build function makes the objects, adds or receives a controller, and fills its
 * fields with Refs to the labels, fields and covers it works on. A tap then runs through a
 * button's callback into a controller method, or simply opens or closes a panel. Callbacks hold
 * Refs and check them when they run, so one that outlives its target does nothing. Object names
 * matter beyond display: menu entries find their panels by name, and the header's paths repeat the
 * same names.
 */
#include "wallet/wallet_screens.h"

#include "account/dynamic_link_controller.h"
#include "account/version_controller.h"
#include "app/game_controller.h"
#include "app/screen_art.h"
#include "app/screen_widgets.h"
#include "engine/media/resources.h"
#include "wallet/alert_dialog.h"
#include "wallet/cache_manager.h"
#include "wallet/cashout_controller.h"
#include "wallet/history_panel.h"
#include "wallet/rate_dialog.h"
#include "wallet/redeem_controller.h"
#include "wallet/settings_panel.h"
#include "wallet/side_menu_controller.h"
#include "wallet/slide_in_menu.h"

namespace tarvolo {
namespace {

using namespace widgets;
using engine::Color;
using engine::GameObject;

constexpr std::string_view kStar = "Icons/Star";
constexpr std::string_view kStarGray = "Icons/StarGray";
constexpr std::string_view kIconCash = "Icons/Cash";
constexpr std::string_view kIconHistory = "Icons/History";
constexpr std::string_view kIconSettings = "Icons/Settings";
constexpr std::string_view kIconRate = "Icons/Rate";
constexpr std::string_view kIconShare = "Icons/Share";
constexpr std::string_view kScrollHandle = "UI/ScrollHandle";
constexpr std::string_view kSoundCashout = "Sounds/Coins";

// Turns a call on a component into a button callback. The callback owns a copy of `fn` and a Ref
// to the component, so `fn` should capture by value what it needs later.
template <class T, class Fn>
std::function<void()> on(T& component, Fn fn) {
    // A Ref instead of a plain pointer: the button may still be there when the component is gone,
    // and the null test below then skips the call.
    engine::Ref<T> ref(&component);
    return [ref, fn] {
        if (auto* c = ref.get()) fn(*c);
    };
}

// Callback that hides `g`. The object is deactivated, not destroyed, so the same panel can be
// opened again with its wiring intact.
std::function<void()> closes(GameObject& g) {
    engine::Ref<GameObject> ref(&g);
    return [ref] {
        if (auto* o = ref.get()) o->setActive(false);
    };
}

// A full-screen panel with a dimmer and a light card, closed; returns the card.
GameObject& panel(const char* name, GameObject& parent, const char* title, glm::vec2 size,
                  GameObject** rootOut) {
    auto& root = fill(name, parent);
    blocker(root);
    // The card is centred, so positions inside it run from minus half to plus half of `size`. For
    // a card of 440 x 470 the title sits at y = 235 - 44 = 191 and is 330 wide.
    auto& card = image("Card", root, art::Panel, {0, 0}, size);
    card.raycastTarget = true;
    label("Title", card.gameObject(), title, {0, size.y / 2 - 44}, {size.x - 110, 48}, 28, ink())
        .fontStyle = engine::FontStyle::Bold;
    // The close button also goes to the BackButton component, so both share one closing action. On
    // a card of 440 x 470 it is centred at (184, 199); at 56 units square it ends 8 units inside
    // the top and right edges.
    root.addComponent<engine::BackButton>().button =
        button("CloseButton", card.gameObject(), art::ButtonClose, "",
               {size.x / 2 - 36, size.y / 2 - 36}, {56, 56}, closes(root));
    // Closes the root rather than the card, so the dimmer goes with it. What callers add under the
    // root later is hidden along with it too.
    root.setActive(false);
    *rootOut = &root;
    return card.gameObject();
}

// A modal message with one OK button that closes it.
GameObject& message(const char* name, GameObject& parent, const char* title, const char* text) {
    auto d = dialog(name, parent, title, text, "OK", {});
    d.ok->onClick.addListener(closes(*d.root));
    return *d.root;
}

GameObject& hiddenCover(const char* name, GameObject& parent, const char* caption) {
    auto& g = widgets::cover(name, parent, caption);
    g.setActive(false);
    return g;
}

// The controller sits on the panel's root and gets Refs to the description, the token field and
// the result dialog with its text.
void buildRedeem(GameObject& wallet) {
    GameObject* root = nullptr;
    auto& card = panel("RedeemPanel", wallet, "Redeem tokens", {440, 470}, &root);
    // Added before the description label, because the label's first text is read from the
    // controller's `defaultDescription`.
    auto& redeem = root->addComponent<RedeemController>();
    auto& description =
        label("Description", card, redeem.defaultDescription, {0, 110}, {380, 80}, 22, ink());
    redeem.descriptionTxt = engine::Ref<engine::Text>(&description);
    auto& field = inputField("TokenField", card, "Tokens, e.g. 50000", {0, 10},
                             engine::InputContentType::IntegerNumber, 18);
    redeem.tokenField = engine::Ref<engine::InputField>(&field);
    image("TokenIcon", card, art::IconToken, {-150, -70}, {40, 40});
    // Fixed text: it does not follow the rate used by the controller, so a change of rate has to
    // be made here as well.
    label("Rate", card, "50000 tokens = 1 point, plus your videos and spins", {20, -76}, {300, 52},
          18, ink(), engine::TextAnchor::MiddleLeft);
    button("RedeemButton", card, art::ButtonGreen, "Redeem", {0, -160}, {240, 76},
           on(redeem, [](RedeemController& r) { r.onRedeemBtn(); }));

    // Built under the wallet, not under RedeemPanel, so the result does not depend on that panel
    // staying open. Its message starts empty, and the controller receives the label to write to.
    auto got = dialog("GotPointsPanel", wallet, "Congratulations!", "", "OK", {});
    got.ok->onClick.addListener(closes(*got.root));
    redeem.gotPointsPanel = engine::Ref<GameObject>(got.root);
    redeem.gotPointsTxt = engine::Ref<engine::Text>(got.message);
}

// The message panels and the loading cover hang under the CashoutPanel root, beside the card, so
// closing the panel hides whichever of them is showing.
void buildCashout(GameObject& wallet) {
    GameObject* root = nullptr;
    auto& card = panel("CashoutPanel", wallet, "Cash out", {440, 640}, &root);
    auto& cash = root->addComponent<CashoutController>();
    image("CashIcon", card, kIconCash, {-176, 224}, {44, 44});
    label("Hint", card, "1000 points = $1, paid to your PayPal", {22, 224}, {330, 40}, 18, ink(),
          engine::TextAnchor::MiddleLeft);
    // Ties a button's object name and caption to the controller method it calls, so that one loop
    // can build all four.
    struct Amount {
        const char* name;
        const char* caption;
        void (CashoutController::*op)();
    };
    // The captions are plain text and pass no amount on: what is requested depends on the method
    // alone. Keep the two in step, and the captions in line with the hint's 1000 points to the
    // dollar, e.g. $20 for 20000.
    const Amount amounts[] = {{"Cashout5", "$5  -  5000 points", &CashoutController::cashout5},
                              {"Cashout10", "$10  -  10000 points", &CashoutController::cashout10},
                              {"Cashout20", "$20  -  20000 points", &CashoutController::cashout20},
                              {"Cashout50", "$50  -  50000 points", &CashoutController::cashout50}};
    // The buttons land at y = 130, 30, -70 and -170. They are 80 high and 100 apart, which leaves
    // gaps of 20 and ends the column at -210, above the rule text at -270.
    float y = 130;
    for (auto& a : amounts) {
        // The member pointer is copied out because `amounts` is a local array, gone by the time a
        // button is tapped.
        auto op = a.op;
        button(a.name, card, art::ButtonGreen, a.caption, {0, y}, {340, 80},
               on(cash, [op](CashoutController& c) { (c.*op)(); }), 24);
        y -= 100;
    }
    label("Rule", card, "One cash-out per day.", {0, -270}, {380, 30}, 18, ink());

    // Created before the dialogs so that it comes first among them under the root; the e-mail
    // dialog further down has to show above it.
    auto& loading = hiddenCover("LoadingPanel", *root, "Sending your request...");
    cash.loadingPanel = engine::Ref<GameObject>(&loading);
    cash.noPointsMsgPanel = engine::Ref<GameObject>(&message(
        "NoPointsMsgPanel", *root, "Not enough points",
        "You need more points for this amount. Redeem tokens or answer surveys to earn them."));
    cash.successMsgPanel = engine::Ref<GameObject>(
        &message("SuccessMsgPanel", *root, "Request sent",
                 "Your cash-out request is pending. It will be paid to your PayPal account."));
    // No e-mail: the dialog shows above the loading panel, and its button closes both.
    auto error =
        dialog("ErrorDialog", *root, "PayPal e-mail missing",
               "Please save your PayPal e-mail in Settings before you cash out.", "OK", {});
    // Two listeners on one button: the first hides the dialog, the second the loading cover
    // beneath it. Without the second the cover would stay over the card after OK.
    error.ok->onClick.addListener(closes(*error.root));
    error.ok->onClick.addListener(closes(loading));
    cash.errorDialog = engine::Ref<GameObject>(error.root);
    cash.errorHistoryDialog = engine::Ref<GameObject>(
        &message("ErrorHistoryDialog", *root, "Already requested today",
                 "You can ask for one cash-out per day. Please come back tomorrow."));
    // Put together by hand instead of with `message()`, which returns just the root: the
    // controller needs the text label as well, since the message is empty until it is filled in.
    auto failed = dialog("FailedDialog", *root, "Cash-out not sent", "", "OK", {});
    failed.ok->onClick.addListener(closes(*failed.root));
    cash.failedDialog = engine::Ref<GameObject>(failed.root);
    cash.failedTxt = engine::Ref<engine::Text>(failed.message);
    cash.cashoutClip = engine::resources().clip(kSoundCashout);
}

// The list is nested as Scroll, Viewport, Content, Grid: the viewport clips, the content is what
// moves, and the grid fills the content. Headings and row cells share the same column arrays,
// which keeps them aligned.
void buildHistory(GameObject& wallet) {
    GameObject* root = nullptr;
    auto& card = panel("HistoryPanel", wallet, "Cash-out history", {440, 640}, &root);
    auto& history = root->addComponent<HistoryPanel>();
    // Day, amount and status across a 396-wide row; the day gets room for a German month.
    const float columns[] = {-112, 14, 124};
    // Centres and widths fit together without gaps: -192 to -32, -32 to 60, and 60 to 188. A row
    // reaches from -198 to 198, so widening one column means moving its neighbours.
    const float widths[] = {160, 92, 128};
    const char* headings[] = {"Date", "Amount", "Status"};
    for (int i = 0; i < 3; ++i)
        label(std::string("Heading") + std::to_string(i), card, headings[i], {columns[i], 232},
              {widths[i], 30}, 18, ink())
            .fontStyle = engine::FontStyle::Bold;

    // Spans x from -210 to 202, wide enough for rows of 396. The scrollbar's track uses the same y
    // and height, so change both together.
    auto& scroll = node("Scroll", card, {-4, -16}, {412, 440});
    auto& scrollRect = scroll.addComponent<engine::ScrollRect>();
    scrollRect.horizontal = false;
    auto& viewport = fill("Viewport", scroll);
    // Cuts off rows that scroll past the viewport's edges; otherwise they would be drawn over the
    // headings and the status line.
    viewport.addComponent<engine::RectMask2D>();
    // A clear surface catches the finger anywhere in the list, so a swipe scrolls it.
    auto& touch = viewport.addComponent<engine::Image>();
    touch.color = Color::clear();
    touch.raycastTarget = true;
    auto& content = engine::GameObject::createUI("Content", &viewport);
    // Anchored along the top edge with the pivot at the top, so extra height extends downwards and
    // the first row stays in place. The width follows the viewport, and the height starts at zero.
    content.transform().setAnchors({0, 1}, {1, 1});
    content.transform().setPivot({0.5f, 1});
    content.transform().setAnchoredPosition({0, 0});
    content.transform().setSizeDelta({0, 0});
    auto& grid = fill("Grid", content);
    scrollRect.content = engine::Ref<GameObject>(&content);
    scrollRect.viewport = engine::Ref<GameObject>(&viewport);
    // A faint track with an ink handle that shows the visible share of the list and where it
    // is; hidden while every row fits.
    auto& bar = node("Scrollbar", card, {204, -16}, {8, 440});
    auto& barImage = bar.addComponent<engine::Image>();
    barImage.color = Color{ink().r, ink().g, ink().b, 0.08f};
    barImage.cornerRadius = 4;
    // The track takes the touches for the whole bar; the handle on top of it has its own raycast
    // switched off and lets them through.
    barImage.raycastTarget = true;
    auto& handle = fill("Handle", bar);
    auto& handleImage = handle.addComponent<engine::Image>();
    handleImage.sprite = sprite(kScrollHandle);
    handleImage.color = Color{ink().r, ink().g, ink().b, 0.6f};
    handleImage.raycastTarget = false;
    // With no sprite the handle is a plain coloured box, so it gets the track's rounding. The row
    // background below is treated the same way.
    if (!handleImage.sprite) handleImage.cornerRadius = 4;
    auto& scrollbar = bar.addComponent<engine::Scrollbar>();
    scrollbar.handleRect = engine::Ref<GameObject>(&handle);
    scrollRect.verticalScrollbar = engine::Ref<engine::Scrollbar>(&scrollbar);
    scrollRect.autoHideVerticalScrollbar = true;

    // The row template: three cells, each with its label as first child.
    auto& item = engine::GameObject::createUI("RowTemplate", &card);
    // Anchored to the middle of its parent's top edge, so a row's position is measured down from
    // the top of whatever holds it.
    item.transform().setAnchors({0.5f, 1}, {0.5f, 1});
    item.transform().setSizeDelta({396, 110});
    auto& rowBack = item.addComponent<engine::Image>();
    rowBack.sprite = sprite(art::ListRow);
    rowBack.raycastTarget = false;
    if (!rowBack.sprite) rowBack.cornerRadius = 12;
    // Cells are 90 high in a row of 110, leaving 10 above and below. The last column, the status,
    // is the bold one.
    for (int i = 0; i < 3; ++i) {
        auto& cell = node("Cell" + std::to_string(i), item, {columns[i], 0}, {widths[i], 90});
        label("Text", cell, "", {0, 0}, {widths[i], 90}, 20, Color::rgba8(28, 22, 44)).fontStyle =
            i == 2 ? engine::FontStyle::Bold : engine::FontStyle::Normal;
    }
    // The template is a pattern and not an entry, so it stays hidden. It hangs under the card and
    // not in the grid, which keeps it out of the list's own children.
    item.setActive(false);

    auto& progress = image("Progress", card, art::WaitSpinner, {0, -16}, {80, 80});
    auto& status = label("Status", card, "No cash-out yet.", {0, -268}, {380, 36}, 20, ink());
    auto& total = label("TotalEarned", card, "", {0, -268}, {380, 36}, 22, ink());
    total.fontStyle = engine::FontStyle::Bold;
    // The total occupies the same place as the status line, so one of the two has to be hidden at
    // any time; the status line is the one that starts visible.
    total.gameObject().setActive(false);

    history.contentObj = engine::Ref<GameObject>(&content);
    history.gridViewObj = engine::Ref<GameObject>(&grid);
    history.historyItem = engine::Ref<GameObject>(&item);
    history.progress = engine::Ref<GameObject>(&progress.gameObject());
    history.statusTxt = engine::Ref<engine::Text>(&status);
    history.totalEarnedTxt = engine::Ref<engine::Text>(&total);
    // Icon and text share one node, so a single `setActive` shows or hides the whole note.
    auto& note = node("EmptyNote", card, {0, 0}, {380, 200});
    image("Icon", note, kIconHistory, {0, 50}, {80, 80});
    history.emptyNoteTxt = engine::Ref<engine::Text>(
        &label("Text", note, HistoryPanel::emptyText, {0, -40}, {360, 70}, 22, ink()));
    history.emptyNote = engine::Ref<GameObject>(&note);
    note.setActive(false);
    history.scrollbar = engine::Ref<engine::Scrollbar>(&scrollbar);
}

// The saving cover goes under the root and not into the card, so it lies over the whole panel. The
// status line starts empty, and the controller gets a Ref to it.
void buildSettings(GameObject& wallet) {
    GameObject* root = nullptr;
    auto& card = panel("SettingsPanel", wallet, "Settings", {440, 440}, &root);
    auto& settings = root->addComponent<SettingsPanel>();
    label("EmailLabel", card, "PayPal e-mail for your cash-outs", {0, 100}, {380, 36}, 20, ink());
    auto& field = inputField("EmailField", card, "you@example.com", {0, 40},
                             engine::InputContentType::EmailAddress, 100);
    settings.paypalEmailField = engine::Ref<engine::InputField>(&field);
    auto& status = label("Status", card, "", {0, -36}, {380, 50}, 18, ink());
    settings.statusTxt = engine::Ref<engine::Text>(&status);
    button("SaveButton", card, art::ButtonGreen, "Save", {0, -130}, {240, 76},
           on(settings, [](SettingsPanel& s) { s.OnSaveSettingsBtn(); }));
    settings.loadingPanel =
        engine::Ref<GameObject>(&hiddenCover("LoadingPanel", *root, "Saving..."));
}

// This panel has no controller of its own: its field, button and hint are handed to the side
// menu's controller, which also handles the tap on Share.
void buildInvite(GameObject& wallet, SideMenuController& menuRef) {
    GameObject* root = nullptr;
    auto& card = panel("InvitePanel", wallet, "Invite friends", {440, 440}, &root);
    image("ShareIcon", card, kIconShare, {0, 110}, {72, 72});
    auto& hint = label("Hint", card, SideMenuController::inviteHint, {0, 44}, {380, 50}, 20, ink());
    auto& field = inputField("UrlField", card, "Making your link...", {0, -24},
                             engine::InputContentType::Standard, 200);
    field.textComponent->fontSize = 16;
    auto& share = button("InviteButton", card, art::ButtonGreen, "Share", {0, -124}, {240, 76}, {});
    // Share starts disabled, while the field still shows its placeholder about the link being
    // made. Nothing here enables it; the controller holds the button through `inviteBtn`.
    share.setInteractable(false);
    auto* menu = &menuRef;
    menu->invitePanel = engine::Ref<GameObject>(root);
    menu->inviteUrlField = engine::Ref<engine::InputField>(&field);
    menu->inviteBtn = engine::Ref<engine::Button>(&share);
    menu->inviteHintTxt = engine::Ref<engine::Text>(&hint);
    share.onClick.addListener(on(*menu, [](SideMenuController& m) { m.onInviteBtn(); }));
    // The sign-out cover belongs to the menu and not to invitations, so it sits directly under the
    // wallet and can show while InvitePanel is closed.
    menu->loadingPanel =
        engine::Ref<GameObject>(&hiddenCover("SignOutPanel", wallet, "Signing out..."));
}

void buildRate(GameObject& wallet) {
    GameObject* root = nullptr;
    auto& card = panel("RateDialog", wallet, "Rate Tarvolo", {440, 420}, &root);
    auto& rate = root->addComponent<RateDialog>();
    label("Question", card, "Do you enjoy Tarvolo? Tell us with a few stars.", {0, 100}, {380, 60},
          20, ink());
    auto& stars = node("Stars", card, {0, 10}, {400, 80});
    // The controller gets both sprites, while the buttons below all start with the gray one.
    rate.starSp = sprite(kStar);
    rate.starGraySp = sprite(kStarGray);
    // Stars 1 to 5 stand at x = -160, -80, 0, 80 and 160. At 68 wide they have gaps of 12 and
    // reach 194 to each side, inside the 400 of their node.
    for (int i = 0; i < 5; ++i) {
        // Captured by value, so each button keeps its own number: the third one, `Star3`, calls
        // `onStarBtn(3)`.
        const int val = i + 1;
        auto& star =
            button("Star" + std::to_string(val), stars, kStarGray, "", {-160.0f + 80.0f * i, 0},
                   {68, 68}, on(rate, [val](RateDialog& r) { r.onStarBtn(val); }));
        // With no sprite to draw, a light gray keeps the button visible on the card.
        if (!star.gameObject().getComponent<engine::Image>()->sprite)
            star.gameObject().getComponent<engine::Image>()->color = Color::rgba8(200, 200, 200);
    }
    rate.starsPanel = engine::Ref<GameObject>(&stars);
    button("SubmitButton", card, art::ButtonGreen, "Submit", {0, -120}, {240, 76},
           on(rate, [](RateDialog& r) { r.onSubmitBtn(); }));
}

// Closes the side menu, then opens the panel at `path` under the wallet.
std::function<void()> opensFromMenu(GameObject& wallet, const char* name) {
    // The panel is looked up by name at the tap, not now, so the order in which panels and entries
    // are built does not matter. A name that matches no child opens nothing.
    engine::Ref<GameObject> ref(&wallet);
    std::string child = name;
    return [ref, child] {
        // The main screen's Redeem button uses this callback too, so it can run without the menu
        // having been opened first.
        if (auto* menu = SideMenuController::Instance.get()) menu->closeMenu();
        if (auto* w = ref.get())
            if (auto* p = w->find(child)) p->setActive(true);
    };
}

// The side menu's entries, one column from under the points label down to the banner: the
// wallet's entries first, then the ones the main screen put there (slot games, exit).
void layOutMenu(GameObject& panel, GameObject& wallet, SideMenuController& menu) {
    // Entries are 50 high and 56 apart, a gap of 6. The wallet's eight run from y = 196 down to
    // 196 - 7 * 56 = -196, and the main screen's own follow at -252 and -308.
    constexpr float top = 196, step = 56;
    constexpr glm::vec2 size{300, 50};
    float y = top;
    // The button passed in is created before this body runs, so it takes the current `y`; the step
    // afterwards makes room for the next. Creating a button without `place` would put the
    // following one on top of it.
    auto place = [&](engine::Button& b, std::string_view icon) {
        if (!icon.empty()) image("Icon", b.gameObject(), icon, {-124, 0}, {34, 34});
        y -= step;
    };
    struct Entry {
        const char* name;
        const char* caption;
        std::string_view icon;
        const char* panel;
    };
    // The last column has to match the names given to `panel()` in the build functions, as the
    // lookup goes by that string.
    const Entry panels[] = {{"RedeemEntry", "Redeem", art::IconToken, "RedeemPanel"},
                            {"CashoutEntry", "Cash out", kIconCash, "CashoutPanel"},
                            {"HistoryEntry", "History", kIconHistory, "HistoryPanel"},
                            {"SettingsEntry", "Settings", kIconSettings, "SettingsPanel"}};
    for (auto& e : panels)
        place(button(e.name, panel, art::ButtonBlue, e.caption, {0, y}, size,
                     opensFromMenu(wallet, e.panel), 22),
              e.icon);
    // This entry goes through the menu's controller, whereas "Give us stars" below opens the
    // RateDialog panel directly.
    place(button("RateEntry", panel, art::ButtonBlue, "Rate us", {0, y}, size,
                 on(menu, [](SideMenuController& m) { m.onRateBtn(); }), 22),
          kIconRate);
    place(button("StarsEntry", panel, art::ButtonBlue, "Give us stars", {0, y}, size,
                 opensFromMenu(wallet, "RateDialog"), 22),
          kStar);
    place(button("InviteEntry", panel, art::ButtonBlue, "Invite friends", {0, y}, size,
                 on(menu, [](SideMenuController& m) { m.onMenuInvite(); }), 22),
          kIconShare);
    place(button("SignOutEntry", panel, art::ButtonOrange, "Sign out", {0, y}, size,
                 on(menu, [](SideMenuController& m) { m.OnLogout(); }), 22),
          art::IconLogout);
    // These two exist already and keep their own look and action; they are just moved and resized.
    // One that is absent uses up no step, so the next closes the gap.
    for (const char* name : {"SlotsButton", "ExitButton"}) {
        auto* b = panel.find(name);
        if (!b) continue;
        b->transform().setAnchoredPosition({0, y});
        b->transform().setSizeDelta(size);
        y -= step;
    }
}

}  // namespace

// Expects the main screen's own Redeem button and side menu to be on the canvas already. They are
// looked up once, here, and a part not found is skipped without an error, leaving it without
// wiring.
void buildWalletScreens(GameObject& canvas, SideMenuController& menuRef) {
    auto& wallet = fill("Wallet", canvas);
    buildRedeem(wallet);
    buildCashout(wallet);
    buildHistory(wallet);
    buildSettings(wallet);
    buildRate(wallet);
    buildInvite(wallet, menuRef);
    // These two are created apart from the canvas, so opening and closing panels does not affect
    // them.
    GameObject::create("DynamicLinkController").addComponent<DynamicLinkController>();
    GameObject::create("CacheManager").addComponent<CacheManager>();
    if (auto* redeem = canvas.find("RedeemButton"))
        if (auto* b = redeem->getComponent<engine::Button>())
            b->onClick.addListener(opensFromMenu(wallet, "RedeemPanel"));
    if (auto* panel = canvas.find("SideMenu/Panel")) layOutMenu(*panel, wallet, menuRef);
    if (auto* root = canvas.find("SideMenu"))
        if (auto* slide = root->getComponent<SlideInMenu>())
            if (auto* back = root->find("Blocker"))
                if (auto* dim = back->getComponent<engine::Image>()) {
                    slide->dimmer = engine::Ref<engine::Image>(dim);
                    // The dimmer's alpha is read once, as it stands now. The Blocker must
                    // therefore have its intended colour by this point, and no fade may have
                    // altered it yet.
                    slide->dimmerAlpha = dim->color.a;
                }
}

// Call it after the other screens are built, since the alert has to lie above them on the canvas.
void buildVersionGate(GameObject& canvas) {
    auto d = dialog("UpdateAlert", canvas, "Update available", "", "Update", {});
    auto& alert = d.root->addComponent<AlertDialog>();
    alert.alertMessage = engine::Ref<engine::Text>(d.message);
    // The check lives on an object of its own, not on the dialog, so hiding the alert does not
    // switch the controller off.
    auto& gate = GameObject::create("VersionController").addComponent<VersionController>();
    gate.alertDialog = engine::Ref<GameObject>(d.root);
    // No `closes` listener here, unlike the wallet's message dialogs: what happens to the alert
    // after the tap is up to `onAlertOKBtn`.
    d.ok->onClick.addListener(on(gate, [](VersionController& g) { g.onAlertOKBtn(); }));
}

}  // namespace tarvolo
