#include "account/account_chooser.h"

#include "app/screen_art.h"
#include "app/screen_widgets.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace tarvolo {

void AccountChooserPanel::awake() {
    engine::Ref<AccountChooserPanel> self(this);
    sdk::auth::GoogleSignIn::defaultInstance().setAccountChooser(
        [self](const std::vector<sdk::auth::DeviceAccount>& accounts) {
            if (auto* chooser = self.get()) return chooser->choose(accounts);
            return engine::Task<sdk::auth::AccountChoice>::canceled();
        });
}

void AccountChooserPanel::onDestroy() {
    if (pending_) pending_->setCanceled();
    pending_.reset();
}

engine::Task<sdk::auth::AccountChoice> AccountChooserPanel::choose(
    const std::vector<sdk::auth::DeviceAccount>& accounts) {
    if (pending_) pending_->setCanceled();
    pending_.emplace();
    auto task = pending_->task();
    if (auto* list = accountList.get()) {
        for (auto& row : list->children()) engine::destroy(*row);
        int index = 0;
        for (const auto& account : accounts) {
            engine::Ref<AccountChooserPanel> self(this);
            const std::string id = account.accountId;
            auto& row = widgets::button("Account" + std::to_string(index), *list, art::ListRow, "",
                                        {0, 0}, {380, 72}, [self, id] {
                                            if (auto* c = self.get()) c->pick(id);
                                        });
            widgets::image("Icon", row.gameObject(), art::IconUser, {-150, 0}, {52, 52});
            widgets::label("Name", row.gameObject(), account.displayName, {30, 12}, {290, 30}, 22,
                           widgets::ink(), engine::TextAnchor::MiddleLeft);
            widgets::label("Email", row.gameObject(), account.email, {30, -16}, {290, 24}, 16,
                           widgets::ink(), engine::TextAnchor::MiddleLeft);
            ++index;
        }
        if (auto* layout = list->getComponent<engine::LayoutGroup>()) layout->layoutNow();
    }
    if (auto* p = panel.get()) p->setActive(true);
    if (auto* e = formError.get()) e->text.clear();
    if (accounts.empty()) {
        showCreateForm();
    } else {
        if (auto* v = chooseView.get()) v->setActive(true);
        if (auto* v = createView.get()) v->setActive(false);
    }
    return task;
}

void AccountChooserPanel::pick(const std::string& accountId) {
    if (!pending_) return;
    sdk::auth::AccountChoice choice;
    choice.accountId = accountId;
    auto source = *pending_;
    finish();
    source.setResult(choice);
}

void AccountChooserPanel::showCreateForm() {
    if (auto* v = chooseView.get()) v->setActive(false);
    if (auto* v = createView.get()) v->setActive(true);
}

void AccountChooserPanel::submitCreateForm() {
    if (!pending_) return;
    const std::string email = emailField ? emailField->text() : std::string();
    const std::string name = nameField ? nameField->text() : std::string();
    const auto at = email.find('@');
    if (name.empty() || at == std::string::npos || at == 0 || at + 1 >= email.size()) {
        if (auto* e = formError.get()) e->text = "Enter your name and a valid e-mail address.";
        return;
    }
    sdk::auth::AccountChoice choice;
    choice.email = email;
    choice.displayName = name;
    auto source = *pending_;
    finish();
    source.setResult(choice);
}

void AccountChooserPanel::cancel() {
    if (!pending_) return;
    auto source = *pending_;
    finish();
    source.setCanceled();
}

void AccountChooserPanel::finish() {
    pending_.reset();
    if (auto* p = panel.get()) p->setActive(false);
    if (auto* f = emailField.get()) f->setText("");
    if (auto* f = nameField.get()) f->setText("");
}

}  // namespace tarvolo
