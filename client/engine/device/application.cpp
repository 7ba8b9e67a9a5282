/*
 * Connects the game to the device through callbacks the host may install, and keeps a record that
 * works without them. URLs and clipboard text are stored first and then handed on, while incoming
 * links queue until a handler exists. Reachability comes from a forced value, a custom probe or
 * the system's interface list, in that order.
 */
#include "engine/device/application.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/preferences.h"

namespace engine {

Application::Application(Engine& engine) : engine_(engine), version_(TARVOLO_VERSION_TEXT) {}

Application& Application::get() { return Engine::current().service<Application>(); }

NetworkReachability Application::internetReachability() const {
    if (forced_) return *forced_;
    return probe_ ? probe_() : probeNetworkInterfaces();
}

void Application::openURL(std::string_view url) {
    opened_.emplace_back(url);
    if (!opener_) return;
    try {
        opener_(opened_.back());
    } catch (const std::exception& e) {
        // The URL stays in the record even when the opener throws.
        logError(std::string("openURL failed: ") + e.what());
    }
}

void Application::receiveLink(std::string url) {
    if (!linkHandler_) return pendingLinks_.push_back(std::move(url));
    linkHandler_(url);
}

void Application::setLinkHandler(std::function<void(const std::string&)> handler) {
    linkHandler_ = std::move(handler);
    // An empty handler leaves the queue alone, and later links wait again.
    if (!linkHandler_) return;
    // Taken out before the calls, so the walk doesn't depend on a member that a handler could
    // change.
    auto links = std::move(pendingLinks_);
    pendingLinks_.clear();
    for (auto& l : links) linkHandler_(l);
}

void Application::setClipboardText(std::string text) {
    clipboard_ = std::move(text);
    if (!clipboardWriter_) return;
    try {
        clipboardWriter_(clipboard_);
    } catch (const std::exception& e) {
        logError(std::string("setClipboardText failed: ") + e.what());
    }
}

void Application::quit() {
    // Preferences are saved before the engine is told to quit, and only if that service exists.
    if (engine_.hasService<Preferences>()) engine_.service<Preferences>().save();
    engine_.quit();
}

NetworkReachability probeNetworkInterfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool found = false;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        // Entries may have no address, so this test must come before the family is read.
        if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING)) continue;
        if (i->ifa_flags & IFF_LOOPBACK) continue;
        int family = i->ifa_addr->sa_family;
        found = family == AF_INET || family == AF_INET6;
    }
    freeifaddrs(list);
    // Any match counts as local area network; the carrier value can only come from a forced
    // setting or a custom probe.
    return found ? NetworkReachability::ReachableViaLocalAreaNetwork
                 : NetworkReachability::NotReachable;
}

}  // namespace engine
