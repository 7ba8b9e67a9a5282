#pragma once
// The device's share sheet. On this desktop a share puts its text on the
// clipboard (the window's clipboard, through the engine) and is recorded, so
// tests and the player can see what was shared.
#include <string>
#include <vector>

namespace sdk::share {

struct SharedItem {
    std::string title, subject, text;
};

class NativeShare {
  public:
    NativeShare& setTitle(std::string title);
    NativeShare& setSubject(std::string subject);
    NativeShare& setText(std::string text);
    // Shares: records the item and copies its text to the clipboard.
    void share();

    // Everything shared in this process, oldest first.
    static const std::vector<SharedItem>& history();
    static void clearHistory();

  private:
    SharedItem item_;
};

}  // namespace sdk::share
