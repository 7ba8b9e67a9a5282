/*
 * Builds the sign-in scene in code: camera, canvas, decoration, buttons, dialogs and the account
 * chooser. buildSignInScreen creates the two controllers early, so that button handlers can refer
 * to them, and fills in their widget references once the widgets exist. buildChooser does the same
 * for the chooser's three views. Nothing here decides anything about signing in; each press is
 * passed on to LoginController or AccountChooserPanel.
 */
#include "account/sign_in_screen.h"

#include "account/account_chooser.h"
#include "account/login_controller.h"
#include "app/radial_layout.h"
#include "app/screen_art.h"
#include "app/screen_widgets.h"
#include "backend/platform.h"
#include "engine/core/game_object.h"
#include "engine/media/renderers.h"

namespace tarvolo {
namespace {

using namespace widgets;
using engine::Color;
using engine::GameObject;

// Wraps a member call as a button handler. The handler keeps a reference and looks the target up
// at each press, so a press after the target is gone does nothing.
template <class T, class Fn>
std::function<void()> on(engine::Ref<T> target, Fn fn) {
    return [target, fn] {
        if (auto* t = target.get()) fn(*t);
    };
}

// Gives the five form fields of this screen the same final argument, 64, so that it is set in one
// place.
engine::InputField& inputField(std::string name, GameObject& parent, const char* hint,
                               glm::vec2 pos, engine::InputContentType type) {
    return widgets::inputField(std::move(name), parent, hint, pos, type, 64);
}

void buildChooser(GameObject& canvas, AccountChooserPanel& chooser) {
    engine::Ref<AccountChooserPanel> ref(&chooser);
    auto& root = fill("AccountChooser", canvas);
    blocker(root);
    auto& card = image("Card", root, art::Panel, {0, 0}, {440, 620});
    card.raycastTarget = true;
    label("Title", card.gameObject(), "Choose an account", {0, 270}, {380, 50}, 28, ink())
        .fontStyle = engine::FontStyle::Bold;
    label("Subtitle", card.gameObject(), "to continue to Tarvolo", {0, 232}, {380, 28}, 18, ink());

    // The three views have the same position and size on the card and replace one another. This
    // one starts active and the two forms start hidden, so a new view needs the same treatment.
    auto& choose = node("Choose", card.gameObject(), {0, -10}, {420, 440});
    auto& list = node("List", choose, {0, 80}, {400, 250});
    // Stacks the account rows, which are added at run time, with a gap of 8 between them.
    auto& layout = list.addComponent<engine::LayoutGroup>();
    layout.axis = engine::LayoutGroup::Axis::Vertical;
    layout.spacing = 8;
    layout.fitContent = false;
    // Taking positions as centres, the list ends at 80 - 125 = -45 and this button starts at -100
    // + 32 = -68. The next one reaches down to -175 - 32 = -207, just inside the view's edge at
    // -220. Larger buttons need a taller view.
    button("UseAnotherAccount", choose, art::ButtonBlue, "Use another account", {0, -100},
           {320, 64}, on(ref, [](AccountChooserPanel& c) { c.showExistingForm(); }), 22);
    button("CreateAccount", choose, art::ButtonGreen, "Create account", {0, -175}, {320, 64},
           on(ref, [](AccountChooserPanel& c) { c.showCreateForm(); }), 22);

    auto& create = node("Create", card.gameObject(), {0, -10}, {420, 440});
    label("Heading", create, "Create a Google account", {0, 180}, {380, 36}, 22, ink());
    auto& email = inputField("Email", create, "E-mail address", {0, 128},
                             engine::InputContentType::EmailAddress);
    auto& name =
        inputField("Name", create, "Your name", {0, 62}, engine::InputContentType::Standard);
    // The 8 in this hint is typed by hand and has to be changed together with kMinPasswordLength.
    auto& password = inputField("Password", create, "Password (8 characters or more)", {0, -4},
                                engine::InputContentType::Password);
    // A refusal in a deep red, bold: thin light-red glyphs do not read on the white card.
    auto& error = label("Error", create, "", {0, -54}, {380, 40}, 16, Color::rgba8(160, 16, 28));
    error.fontStyle = engine::FontStyle::Bold;
    button("CreateButton", create, art::ButtonGreen, "Create account", {0, -118}, {300, 64},
           on(ref, [](AccountChooserPanel& c) { c.submitCreateForm(); }), 22);
    // Leads straight to the other form, as "CreateInstead" does in the opposite direction, so the
    // player need not return to the list.
    button("UseExisting", create, art::ButtonBlue, "I have an account", {0, -186}, {260, 52},
           on(ref, [](AccountChooserPanel& c) { c.showExistingForm(); }), 18);
    create.setActive(false);

    // Has fields and an error line of its own. Some node names repeat those of the create form, so
    // the chooser is given references below instead of relying on names.
    auto& existing = node("Existing", card.gameObject(), {0, -10}, {420, 440});
    label("Heading", existing, "Sign in to your account", {0, 180}, {380, 36}, 22, ink());
    auto& existingEmail = inputField("Email", existing, "E-mail address", {0, 118},
                                     engine::InputContentType::EmailAddress);
    auto& existingPassword =
        inputField("Password", existing, "Password", {0, 50}, engine::InputContentType::Password);
    auto& existingError =
        label("Error", existing, "", {0, -6}, {380, 44}, 16, Color::rgba8(160, 16, 28));
    existingError.fontStyle = engine::FontStyle::Bold;
    button("SignInButton", existing, art::ButtonGreen, "Sign in", {0, -70}, {300, 64},
           on(ref, [](AccountChooserPanel& c) { c.submitExistingForm(); }), 22);
    button("CreateInstead", existing, art::ButtonBlue, "Create an account", {0, -150}, {260, 52},
           on(ref, [](AccountChooserPanel& c) { c.showCreateForm(); }), 18);
    existing.setActive(false);

    // Binds the back key to Cancel, so both ways of closing the chooser run the same cancel().
    root.addComponent<engine::BackButton>().button =
        button("CancelButton", card.gameObject(), art::ButtonGray, "Cancel", {0, -262}, {200, 60},
               on(ref, [](AccountChooserPanel& c) { c.cancel(); }), 22);

    // Each reference has to name the widget of its own view; swapping the two e-mail fields, for
    // example, would compile and make a form read the wrong text.
    chooser.panel = engine::Ref<GameObject>(&root);
    chooser.accountList = engine::Ref<GameObject>(&list);
    chooser.chooseView = engine::Ref<GameObject>(&choose);
    chooser.createView = engine::Ref<GameObject>(&create);
    chooser.emailField = engine::Ref<engine::InputField>(&email);
    chooser.nameField = engine::Ref<engine::InputField>(&name);
    chooser.passwordField = engine::Ref<engine::InputField>(&password);
    chooser.formError = engine::Ref<engine::Text>(&error);
    chooser.existingView = engine::Ref<GameObject>(&existing);
    chooser.existingEmailField = engine::Ref<engine::InputField>(&existingEmail);
    chooser.existingPasswordField = engine::Ref<engine::InputField>(&existingPassword);
    chooser.existingError = engine::Ref<engine::Text>(&existingError);
    // Hides the widgets only. The AccountChooserPanel component sits on a separate object, so it
    // is not switched off with them.
    root.setActive(false);
}

}  // namespace

void buildSignInScreen(engine::Scene&) {
    auto& cameraObject = GameObject::create("Main Camera");
    cameraObject.tag = "MainCamera";
    cameraObject.addComponent<engine::Camera>();

    auto& canvas = GameObject::createUI("Canvas");
    canvas.transform().setCentered({0, 0}, {engine::kCanvasWidth, engine::kCanvasHeight});
    canvas.addComponent<engine::Canvas>();
    image("Background", canvas, art::BackgroundSignIn, {0, 0},
          {engine::kCanvasWidth, engine::kCanvasHeight}, Color::rgba8(40, 20, 90));

    // At 18 degrees a second a full turn takes 360 / 18 = 20 seconds. Only the face spins; the rim
    // and hub share its centre at {0, 150} and stand still. The rim is 340 wide against 300, so it
    // reaches 20 past the face on each side.
    auto& decoration = image("Decoration", canvas, art::wheelFace(8), {0, 150}, {300, 300});
    decoration.gameObject().addComponent<SpinForever>().degreesPerSecond = -18;
    image("Rim", canvas, art::WheelRim, {0, 150}, {340, 340});
    image("Hub", canvas, art::WheelHub, {0, 150}, {72, 72});
    auto& title = label("Title", canvas, "TARVOLO", {0, -60}, {420, 80}, 56, gold());
    title.fontStyle = engine::FontStyle::Bold;
    label("Tagline", canvas, "Spin the wheel. Win tokens. Cash out.", {0, -110}, {420, 32}, 20);

    // The controllers live on objects outside the canvas, so hiding a panel does not touch them.
    auto& controllerObject = GameObject::create("LoginController");
    auto& login = controllerObject.addComponent<LoginController>();
    auto& chooser =
        GameObject::create("AccountChooserController").addComponent<AccountChooserPanel>();
    engine::Ref<LoginController> loginRef(&login);

    auto& google = button("GoogleButton", canvas, art::ButtonGoogle, "", {0, -200}, {320, 80},
                          on(loginRef, [](LoginController& l) { l.OnGoogleSignIn(); }));
    // The caption is a label of its own, which allows the shift of 26 to the right and the ink
    // colour.
    label("Text", google.gameObject(), "Sign in with Google", {26, 0}, {240, 50}, 22, ink());
    // Facebook sign-in is not offered: the button is shown, never enabled, and looks it.
    auto& facebook = button("FacebookButton", canvas, art::ButtonBlue, "Continue with Facebook",
                            {0, -310}, {320, 72}, {}, 22);
    // LoginController::awake() disables it as well, and loadAuthUser enables only the Google
    // button.
    facebook.setInteractable(false);
    // Starts empty; LoginController writes the connecting text, the prompt and the reasons for a
    // failure here.
    auto& status = label("Status", canvas, "", {0, -252}, {420, 28}, 18, gold());
    login.statusTxt = engine::Ref<engine::Text>(&status);
    label("Legal", canvas, "By signing in you accept the terms of use.", {0, -372}, {420, 24}, 14,
          Color{1, 1, 1, 0.85f});

    // LoginController takes this cover up and down: it is shown while an account is being opened
    // and removed by signInFailed.
    auto& loading = cover("LoadingPanel", canvas, "Signing in...");
    loading.setActive(false);

    auto alert =
        dialog("AlertDialog", canvas, "No internet",
               "Tarvolo needs an internet connection. Please connect and start the game again.",
               "Exit", on(loginRef, [](LoginController& l) { l.onAlertOKBtn(); }));
    // The message is left empty because setGoogleAuth fills it in just before showing the dialog.
    auto error = dialog("ErrorAlertDialog", canvas, "Account problem", "", "Exit",
                        on(loginRef, [](LoginController& l) { l.onErrorAlertOKBtn(); }));
    // Both end the game: the red look of leaving.
    styleAsLeave(*alert.ok);
    styleAsLeave(*error.ok);

    // Comes after the loading cover, which OnGoogleSignIn puts up while the player is still
    // choosing an account.
    buildChooser(canvas, chooser);
    // The back key on the first screen leaves the game, as a phone's back does.
    auto& leave = canvas.addComponent<engine::BackButton>();
    // Keeps this handler on a different layer from the chooser's BackButton, which cancels the
    // choice rather than quitting.
    leave.layer = -1;
    leave.action = [] {
        platform::quitApplication();
        return true;
    };

    // LoginController skips an empty reference without a word, so a forgotten line here shows up
    // as a panel that does not open or a button that stays as it was, not as an error.
    login.LoadingPanel = engine::Ref<GameObject>(&loading);
    login.AlertDialog = engine::Ref<GameObject>(alert.root);
    login.ErrorAlertDialog = engine::Ref<GameObject>(error.root);
    login.errorDialogTxt = engine::Ref<engine::Text>(error.message);
    login.googleBtn = engine::Ref<engine::Button>(&google);
    login.facebookBtn = engine::Ref<engine::Button>(&facebook);
    login.accountChooser = engine::Ref<AccountChooserPanel>(&chooser);
}

}  // namespace tarvolo
