/*
 * Collects a title, subject and text through chained setters, then share() appends a copy to one
 * process-wide list and puts the text on the clipboard.
 */
#include "sdk/share/native_share.h"

#include "engine/device/application.h"

namespace sdk::share {
namespace {
std::vector<SharedItem>& shared() {
    static std::vector<SharedItem> items;
    return items;
}
}  // namespace

NativeShare& NativeShare::setTitle(std::string title) {
    item_.title = std::move(title);
    return *this;
}
NativeShare& NativeShare::setSubject(std::string subject) {
    item_.subject = std::move(subject);
    return *this;
}
NativeShare& NativeShare::setText(std::string text) {
    item_.text = std::move(text);
    return *this;
}

void NativeShare::share() {
    shared().push_back(item_);
    engine::Application::get().setClipboardText(item_.text);
}

// Returns the live list, not a snapshot: later shares appear in it, and clearHistory() empties it
// for whoever holds the reference.
const std::vector<SharedItem>& NativeShare::history() { return shared(); }
void NativeShare::clearHistory() { shared().clear(); }

}  // namespace sdk::share
