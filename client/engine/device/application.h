#pragma once
// The application as the game sees it: its version text, internet
// reachability, opening URLs and quitting.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;

enum class NetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork
};

class Application {
  public:
    explicit Application(Engine& engine);

    // The current engine's application.
    static Application& get();

    // The application's version name (the build's TARVOLO_VERSION_TEXT unless set).
    const std::string& version() const { return version_; }
    // Replaces the version name (tests, and builds that report another).
    void setVersion(std::string version) { version_ = std::move(version); }

    // The forced setting when one is set, else what the probe finds.
    NetworkReachability internetReachability() const;
    // Forces the reachability (nullopt = ask the probe again).
    void setInternetReachability(std::optional<NetworkReachability> forced) { forced_ = forced; }
    // Replaces the probe; the default looks for an active non-loopback network
    // interface with an address (it sends no traffic). Empty restores the default.
    void setReachabilityProbe(std::function<NetworkReachability()> probe) {
        probe_ = std::move(probe);
    }

    // Records the URL and hands it to the opener when the host installed one.
    void openURL(std::string_view url);
    // Every URL opened so far, oldest first.
    const std::vector<std::string>& openedUrls() const { return opened_; }
    // The window host's way to open URLs for real (empty = only record them).
    void setUrlOpener(std::function<void(const std::string&)> opener) {
        opener_ = std::move(opener);
    }

    // The application was opened by a link (the host: `play --open-link`, a script's open-link).
    // It goes to the link handler, or waits for one to be set.
    void receiveLink(std::string url);
    // Who takes opened links (the dynamic-link client); links that came earlier arrive now.
    void setLinkHandler(std::function<void(const std::string&)> handler);

    // Puts text on the device's clipboard: recorded, and handed to the host's clipboard when
    // the window host installed one.
    void setClipboardText(std::string text);
    // The last text put on the clipboard ("" when none).
    const std::string& clipboardText() const { return clipboard_; }
    // The window host's clipboard (empty = only record).
    void setClipboardWriter(std::function<void(const std::string&)> writer) {
        clipboardWriter_ = std::move(writer);
    }

    // Saves the preferences and quits the engine (onApplicationQuit everywhere).
    void quit();

  private:
    Engine& engine_;
    std::string version_;
    std::optional<NetworkReachability> forced_;
    std::function<NetworkReachability()> probe_;
    std::vector<std::string> opened_;
    std::function<void(const std::string&)> opener_;
    std::string clipboard_;
    std::vector<std::string> pendingLinks_;
    std::function<void(const std::string&)> linkHandler_;
    std::function<void(const std::string&)> clipboardWriter_;
};

// The default probe: an interface that is up, not loopback, and has an IPv4 or IPv6 address.
NetworkReachability probeNetworkInterfaces();

}  // namespace engine
