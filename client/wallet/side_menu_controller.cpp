/*
 * Serves the side menu's invite, rate and sign-out actions and shows the points balance, which
 * other code reaches through Instance. Inviting runs in two stages: onMenuInvite opens the panel
 * in its waiting state, and the callback in getReferLink later fills in the link or explains its
 * absence. Sign-out starts its remote calls without waiting for them and then loads scene 0.
 */
#include "wallet/side_menu_controller.h"

#include "account/login_controller.h"
#include "backend/app_settings.h"
#include "backend/platform.h"
#include "backend/utils.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "sdk/auth/auth.h"
#include "sdk/auth/google_sign_in.h"
#include "sdk/links/dynamic_links.h"
#include "sdk/share/native_share.h"
#include "wallet/slide_in_menu.h"

namespace tarvolo {

void SideMenuController::awake() { Instance = engine::Ref<SideMenuController>(this); }
void SideMenuController::start() {
    Instance = engine::Ref<SideMenuController>(this);
    // The menu is closed (inactive) at start, so the tagged object is looked for among all.
    for (auto* root : engine::rootObjects()) {
        for (auto* slide : root->getComponentsInChildren<SlideInMenu>(true)) {
            // The first match ends both loops. If there is none, sideMenu stays empty and
            // closeMenu does nothing.
            if (slide->gameObject().tag != "menu") continue;
            sideMenu = engine::Ref<SlideInMenu>(slide);
            return;
        }
    }
}

void SideMenuController::closeMenu() {
    if (auto* menu = sideMenu.get()) menu->setTargetState(false);
}

void SideMenuController::onMenuInvite() {
    closeMenu();
    // The waiting state is set before the request, so that a quick answer cannot have its enabled
    // button or failure hint overwritten.
    if (auto* b = inviteBtn.get()) b->setInteractable(false);
    showInviteHint(true);
    getReferLink();
    if (auto* p = invitePanel.get()) p->setActive(true);
}

engine::Task<void> SideMenuController::getReferLink() {
    const auto& settings = AppSettings::current();
    sdk::links::DynamicLinkComponents components;
    components.domainUriPrefix = settings.get("dynamicLinkDomain");
    // With prefix P and inviter code C the long link reads P/mVFa/?invitedby=C.
    components.link =
        components.domainUriPrefix + "/mVFa/?invitedby=" + settings.get("inviterCode");
    components.androidParameters.packageName = "com.kestrune.tarvolo";
    components.iOSParameters.bundleId = "com.kestrune.tarvolo";
    sdk::links::DynamicLinkOptions options;
    options.pathLength = sdk::links::PathLength::Unguessable;
    // Completed on every path of the callback, cancelled and faulted ones included, so whoever
    // awaits it is not left hanging but cannot tell from it whether a link was made.
    engine::TaskSource<void> done;
    engine::Ref<SideMenuController> self(this);
    sdk::links::DynamicLinks::defaultInstance()
        .getShortLinkAsync(components, options)
        .then([self, done](const engine::Task<sdk::links::ShortDynamicLink>& t) mutable {
            if (t.isCanceled()) {
                engine::logError("GetShortLinkAsync was canceled.");
                if (auto* menu = self.get()) menu->showInviteHint(false);
                return void(done.setResult());
            }
            if (t.isFaulted()) {
                engine::logError("GetShortLinkAsync encountered an error: " + t.error());
                if (auto* menu = self.get()) menu->showInviteHint(false);
                return void(done.setResult());
            }
            const std::string link = t.result().url;
            engine::logInfo("Generated short link " + link);
            // The menu may be gone by the time the link arrives; the task is completed regardless.
            if (auto* menu = self.get()) {
                if (auto* field = menu->inviteUrlField.get()) field->setText(link);
                if (auto* b = menu->inviteBtn.get()) b->setInteractable(true);
            }
            done.setResult();
        });
    return done.task();
}

void SideMenuController::showInviteHint(bool linkComing) {
    // The link field itself stays as it is; its empty look and the line above it say why.
    if (auto* hint = inviteHintTxt.get())
        hint->text = linkComing ? inviteHint
                                : "We could not make your link. Close this and try again later.";
    if (auto* field = inviteUrlField.get())
        if (auto* placeholder = field->placeholder.get())
            placeholder->text = linkComing ? "Making your link..." : "No link";
}

void SideMenuController::onInviteBtn() {
    // Without a link field the message is shared with no link at its end.
    const std::string link = inviteUrlField ? inviteUrlField->text() : std::string();
    sdk::share::NativeShare()
        .setTitle(shareTitle)
        .setSubject(shareSubject)
        .setText(shareText + link)
        .share();
}

void SideMenuController::onRateBtn() { startRoutine(openStoreAfter(0.3)); }

// Runs as a routine of this component, so the wait does not block the frame.
engine::Routine SideMenuController::openStoreAfter(double seconds) {
    co_await engine::WaitForSeconds{seconds};
    platform::openUrl(kStoreDetailsUrl);
}

void SideMenuController::OnLogout() {
    closeMenu();
    if (auto* p = loadingPanel.get()) p->setActive(true);
    // Started before the sign-out below, while the player is still signed in. This callback and
    // the one for Google capture nothing, so they do not depend on this menu outliving the scene
    // change.
    Utils_::updateOnlineStatus(false).then([](const engine::Task<void>& t) {
        if (t.isFaulted()) engine::logWarning("updateOnlineStatus failed: " + t.error());
    });
    if (Utils_::isGoogleSignin) {
        auto& google = sdk::auth::GoogleSignIn::defaultInstance();
        google.signOut();
        google.disconnect().then([](const engine::Task<void>& t) {
            if (t.isFaulted()) engine::logWarning("Google disconnect failed: " + t.error());
        });
    }
    // The game's own session ends whichever way the player signed in; the Google part above comes
    // on top of it.
    if (Utils_::auth) Utils_::auth->signOut();
    engine::Engine::current().scenes().loadScene(0);
}

void SideMenuController::onDestroy() {
    // If a newer menu has already registered itself, its reference must survive the end of this
    // one.
    if (Instance.get() == this) Instance.reset();
}

// The label does not follow points by itself: code that changes the balance calls this afterwards.
void SideMenuController::updatePointsUI() {
    if (auto* label = pointsTxt.get())
        label->text = "Points : " + engine::Culture::current().toText(points);
}

}  // namespace tarvolo
