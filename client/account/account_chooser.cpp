/*
 * Answers the sign-in library's request for an account with a panel: a list of device accounts, a
 * form for a new account and one for an existing account. The callback registered in awake leads
 * to choose, which shows the panel and returns a task; a picked row, a valid form or cancel
 * settles that task later. pending_ holds the open request, and input handlers do nothing without
 * it. A refusal noted before the next request makes choose reopen the form last submitted, with
 * its entries and the reason.
 */
#include "account/account_chooser.h"

#include "app/screen_art.h"
#include "app/screen_widgets.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace tarvolo {

namespace {
// Like the helpers below, this does nothing when the reference is unset or its object is gone, so
// a layout may lack a part.
void setShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (auto* o = object.get()) o->setActive(shown);
}
void setText(const engine::Ref<engine::Text>& text, const std::string& value) {
    if (auto* t = text.get()) t->text = value;
}
void setField(const engine::Ref<engine::InputField>& field, const std::string& value) {
    if (auto* f = field.get()) f->setText(value);
}
// A missing field reads as empty, which the submit checks then reject.
std::string fieldText(const engine::Ref<engine::InputField>& field) {
    auto* f = field.get();
    return f ? f->text() : std::string();
}
// A rough check for typing slips: "a@b" passes, while "@b", "a@" and "a b@c" fail.
bool plausibleEmail(const std::string& email) {
    const auto at = email.find('@');
    return at != std::string::npos && at != 0 && at + 1 < email.size() &&
           email.find(' ') == std::string::npos;
}
}  // namespace

void AccountChooserPanel::awake() {
    // The sign-in object keeps the callback and may outlive this panel. The reference then yields
    // null and the request ends as canceled, where a captured this would dangle.
    engine::Ref<AccountChooserPanel> self(this);
    sdk::auth::GoogleSignIn::defaultInstance().setAccountChooser(
        [self](const std::vector<sdk::auth::DeviceAccount>& accounts) {
            if (auto* chooser = self.get()) return chooser->choose(accounts);
            return engine::Task<sdk::auth::AccountChoice>::canceled();
        });
}

void AccountChooserPanel::onDestroy() {
    // Whoever waits for the task gets an answer even when the scene closes with the panel open.
    if (pending_) pending_->setCanceled();
    pending_.reset();
}

engine::Task<sdk::auth::AccountChoice> AccountChooserPanel::choose(
    const std::vector<sdk::auth::DeviceAccount>& accounts) {
    // One request is open at a time. The older one is canceled first, because emplace would
    // otherwise drop its source with the task unsettled.
    if (pending_) pending_->setCanceled();
    pending_.emplace();
    auto task = pending_->task();
    if (auto* list = accountList.get()) {
        for (auto& row : list->children()) engine::destroy(*row);
        int index = 0;
        for (const auto& account : accounts) {
            engine::Ref<AccountChooserPanel> self(this);
            // Copied for the click handler, which runs long after the accounts reference may have
            // ended.
            const std::string id = account.accountId;
            auto& row = widgets::button("Account" + std::to_string(index), *list, art::ListRow, "",
                                        {0, 0}, {380, 72}, [self, id] {
                                            if (auto* c = self.get()) c->pick(id);
                                        });
            widgets::image("Icon", row.gameObject(), art::IconUser, {-150, 0}, {52, 52});
            widgets::label("Name", row.gameObject(), account.displayName, {30, 12}, {290, 30}, 22,
                           widgets::ink(), engine::TextAnchor::MiddleLeft);
            // Small text: the darkest ink, so thin glyphs keep their contrast.
            widgets::label("Email", row.gameObject(), account.email, {30, -16}, {290, 24}, 16,
                           engine::Color::rgba8(20, 16, 32), engine::TextAnchor::MiddleLeft);
            ++index;
        }
        // The rows are all created at position 0,0; the layout group spreads them out now.
        if (auto* layout = list->getComponent<engine::LayoutGroup>()) layout->layoutNow();
    }
    setShown(panel, true);
    setText(formError, "");
    setText(existingError, "");
    // Taking the text also empties the member, so a refusal is shown once and later requests open
    // normally.
    const std::string refusal = std::exchange(refusal_, std::string());
    if (!refusal.empty() && lastForm_ == Form::Existing) {
        showExistingForm();
        // Only the e-mail address, and below the name, come back; the password was cleared and
        // must be typed again.
        setField(existingEmailField, lastEmail_);
        setText(existingError, refusal);
    } else if (!refusal.empty() && lastForm_ == Form::Create) {
        showCreateForm();
        setField(emailField, lastEmail_);
        setField(nameField, lastName_);
        setText(formError, refusal);
    } else if (accounts.empty()) {
        // Without device accounts the list would be empty, so the panel starts at the form.
        showCreateForm();
    } else {
        setShown(chooseView, true);
        setShown(createView, false);
        setShown(existingView, false);
    }
    return task;
}

void AccountChooserPanel::pick(const std::string& accountId) {
    if (!pending_) return;
    sdk::auth::AccountChoice choice;
    choice.accountId = accountId;
    // Forgets any form used in an earlier attempt, so a refusal of this account does not reopen
    // it.
    lastForm_ = Form::None;
    finish(choice);
}

void AccountChooserPanel::showCreateForm() {
    setShown(chooseView, false);
    setShown(existingView, false);
    setShown(createView, true);
}

void AccountChooserPanel::showExistingForm() {
    setShown(chooseView, false);
    setShown(createView, false);
    setShown(existingView, true);
}

// A failed check writes its message and returns with the request still open, so the player can
// correct the entry and submit again. Only finish settles it.
void AccountChooserPanel::submitCreateForm() {
    if (!pending_) return;
    const std::string email = fieldText(emailField);
    const std::string name = fieldText(nameField);
    const std::string password = fieldText(passwordField);
    if (name.empty() || !plausibleEmail(email)) {
        setText(formError, "Enter your name and a valid e-mail address.");
        return;
    }
    if (password.size() < kMinPasswordLength) {
        setText(formError, "Choose a password of at least " + std::to_string(kMinPasswordLength) +
                               " characters.");
        return;
    }
    sdk::auth::AccountChoice choice;
    choice.email = email;
    choice.displayName = name;
    choice.password = password;
    lastForm_ = Form::Create;
    lastEmail_ = email;
    lastName_ = name;
    finish(choice);
}

void AccountChooserPanel::submitExistingForm() {
    if (!pending_) return;
    const std::string email = fieldText(existingEmailField);
    const std::string password = fieldText(existingPasswordField);
    if (!plausibleEmail(email)) {
        setText(existingError, "Enter the e-mail address of your account.");
        return;
    }
    if (password.empty()) {
        setText(existingError, "Enter your password.");
        return;
    }
    sdk::auth::AccountChoice choice;
    choice.email = email;
    choice.password = password;
    // Tells this choice from a new account, which also carries an e-mail address and a password.
    choice.existingAccount = true;
    lastForm_ = Form::Existing;
    lastEmail_ = email;
    // This form has no name, and one left from an earlier create attempt would no longer belong to
    // the remembered address.
    lastName_.clear();
    finish(choice);
}

void AccountChooserPanel::cancel() {
    if (!pending_) return;
    // The copy can still settle the task after pending_ is emptied. Settling comes last: should
    // the waiting code ask for an account again at once, its new request is not wiped and its
    // panel not hidden by the lines above.
    auto source = *pending_;
    pending_.reset();
    setShown(panel, false);
    clearFields();
    lastForm_ = Form::None;
    source.setCanceled();
}

// Only stores the reason; it appears at the next call of choose.
void AccountChooserPanel::rememberRefusal(const std::string& why) { refusal_ = why; }

// Callers must have checked pending_, which is dereferenced here without a test. It settles last
// for the same reason as cancel.
void AccountChooserPanel::finish(sdk::auth::AccountChoice choice) {
    auto source = *pending_;
    pending_.reset();
    setShown(panel, false);
    clearFields();
    source.setResult(std::move(choice));
}

// Addresses and names are emptied too; after a refusal, choose refills them from the remembered
// values.
void AccountChooserPanel::clearFields() {
    // Passwords never stay in a field once the form is gone.
    for (auto* field :
         {&emailField, &nameField, &passwordField, &existingEmailField, &existingPasswordField})
        setField(*field, "");
}

}  // namespace tarvolo
