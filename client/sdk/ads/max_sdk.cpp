#include "sdk/ads/max_sdk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/device/random.h"

namespace sdk::ads {

struct MaxSdk::Unit {
    std::string id;
    AdFormat format = AdFormat::Rewarded;
    enum class State { Idle, Loading, Ready, Showing } state = State::Idle;
    AdInfo info;
    std::uint64_t generation = 0;  // bumps with every load and show, so stale timers do nothing
    // A video on screen.
    double shownAt = 0, length = 0;
    bool displayed = false;  // on screen (a show waits for the network first)
    bool ended = false;
    engine::Ref<engine::GameObject> overlay;
    engine::Ref<engine::Text> countdown;
    engine::Ref<engine::GameObject> closeButton;
    engine::Ref<engine::GameObject> progress;
    // A banner.
    BannerPosition position = BannerPosition::BottomCenter;
    float width = 320;
    engine::Color background{0, 0, 0, 0};
    bool shown = false;
    double nextPayAt = 0;
    engine::Ref<engine::GameObject> bannerObject;
};

namespace {

constexpr int kOverlayOrder = 1000;
constexpr int kBannerOrder = 900;
// A video's screen is open this long before the network reports it displayed.
constexpr double kDisplayedAfterOpening = 0.1;
constexpr float kBannerHeight = 50;

const char* formatName(AdFormat f) {
    switch (f) {
        case AdFormat::Rewarded:
            return "REWARDED";
        case AdFormat::Interstitial:
            return "INTER";
        case AdFormat::Banner:
            return "BANNER";
    }
    return "";
}

engine::Text& addLabel(engine::GameObject& parent, std::string name, std::string text,
                       glm::vec2 pos, glm::vec2 size, int fontSize) {
    auto& g = engine::GameObject::createUI(std::move(name), &parent);
    g.transform().setCentered(pos, size);
    auto& t = g.addComponent<engine::Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    t.color = engine::Color::white();
    t.alignment = engine::TextAnchor::MiddleCenter;
    t.raycastTarget = false;
    return t;
}

engine::Image& addPanel(engine::GameObject& parent, std::string name, glm::vec2 pos, glm::vec2 size,
                        engine::Color color, bool blocks) {
    auto& g = engine::GameObject::createUI(std::move(name), &parent);
    g.transform().setCentered(pos, size);
    auto& img = g.addComponent<engine::Image>();
    img.color = color;
    img.raycastTarget = blocks;
    return img;
}

// A colour per network, so a player can tell the simulated networks apart. Each is deep
// enough that the white "Ad · network" text reads on it (contrast above 6:1).
engine::Color networkColour(const std::string& name) {
    static constexpr std::uint8_t kPalette[][3] = {
        {0x1E, 0x6B, 0x45}, {0x1C, 0x4E, 0x9A}, {0x76, 0x2A, 0x88}, {0x9C, 0x34, 0x1C},
        {0x0E, 0x62, 0x6E}, {0x55, 0x38, 0x9A}, {0x8A, 0x24, 0x4E}, {0x3E, 0x55, 0x1E},
    };
    std::uint32_t h = 2166136261u;  // FNV-1a: the same colour for a name on every platform
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    const auto& c = kPalette[h % std::size(kPalette)];
    return engine::Color::rgba8(c[0], c[1], c[2]);
}

}  // namespace

MaxSdk::MaxSdk(engine::Engine& engine) : engine_(engine) {
    engine_.addSystem(engine::FramePhase::EarlyUpdate, this);
}

MaxSdk::~MaxSdk() { engine_.removeSystem(this); }

MaxSdk& MaxSdk::get() { return engine::Engine::current().service<MaxSdk>(); }

double MaxSdk::now() const { return engine_.time().unscaledTime; }

void MaxSdk::after(double seconds, std::function<void()> fn) {
    timers_.push_back({now() + std::max(0.0, seconds), std::move(fn)});
}

void MaxSdk::failNextLoads(AdFormat format, int count) { loadFailures_[format] += count; }
void MaxSdk::failNextShows(AdFormat format, int count) { showFailures_[format] += count; }
int MaxSdk::loadCount(AdFormat format) const {
    auto it = loads_.find(format);
    return it == loads_.end() ? 0 : it->second;
}

void MaxSdk::initializeSdk() {
    if (initialized_) {
        after(0, [this] { OnSdkInitializedEvent.invoke(); });
        return;
    }
    if (initializing_) return;
    initializing_ = true;
    after(0.2, [this] {
        initializing_ = false;
        initialized_ = true;
        OnSdkInitializedEvent.invoke();
    });
}

MaxSdk::Unit& MaxSdk::unit(const std::string& id, AdFormat format) {
    auto& slot = units_[id];
    if (!slot) {
        slot = std::make_unique<Unit>();
        slot->id = id;
        slot->format = format;
    }
    return *slot;
}

const MaxSdk::Unit* MaxSdk::findUnit(const std::string& id) const {
    auto it = units_.find(id);
    return it == units_.end() ? nullptr : it->second.get();
}

FullscreenEvents& MaxSdk::eventsOf(AdFormat format) {
    return format == AdFormat::Interstitial ? Interstitial : Rewarded;
}

void MaxSdk::load(Unit& u) {
    if (!initialized_) {
        engine::logWarning("ads: load of " + u.id + " before the SDK was initialised");
    }
    if (u.state == Unit::State::Loading || u.state == Unit::State::Ready ||
        u.state == Unit::State::Showing)
        return;
    u.state = Unit::State::Loading;
    ++loads_[u.format];
    auto& rng = engine_.service<engine::RandomStreams>().stream("ads");
    const double latency = rng.range(static_cast<float>(simulation_.loadSecondsMin),
                                     static_cast<float>(simulation_.loadSecondsMax));
    bool fills = rng.chance(simulation_.fillRate);
    if (int& injected = loadFailures_[u.format]; injected > 0) {
        --injected;
        fills = false;
    }
    std::string network;
    if (!simulation_.networkNames.empty())
        network = simulation_.networkNames[rng.below(
            static_cast<std::uint32_t>(simulation_.networkNames.size()))];
    const std::uint64_t generation = ++u.generation;
    Unit* unitPtr = &u;
    after(latency, [this, unitPtr, generation, fills, network] {
        Unit& v = *unitPtr;
        if (v.generation != generation || v.state != Unit::State::Loading) return;
        if (!fills) {
            v.state = Unit::State::Idle;
            ErrorInfo error{204, "No fill"};
            if (v.format == AdFormat::Banner)
                Banner.OnAdLoadFailedEvent.invoke(v.id, error);
            else
                eventsOf(v.format).OnAdLoadFailedEvent.invoke(v.id, error);
            return;
        }
        v.state = Unit::State::Ready;
        v.info = AdInfo{v.id, formatName(v.format), network, "", 0};
        v.info.Revenue = v.format == AdFormat::Rewarded       ? simulation_.rewardedRevenue
                         : v.format == AdFormat::Interstitial ? simulation_.interstitialRevenue
                                                              : simulation_.bannerRevenue;
        if (v.format == AdFormat::Banner) {
            Banner.OnAdLoadedEvent.invoke(v.id, v.info);
        } else {
            eventsOf(v.format).OnAdLoadedEvent.invoke(v.id, v.info);
        }
    });
}

void MaxSdk::loadRewardedAd(const std::string& id) { load(unit(id, AdFormat::Rewarded)); }
void MaxSdk::loadInterstitial(const std::string& id) { load(unit(id, AdFormat::Interstitial)); }

bool MaxSdk::isRewardedAdReady(const std::string& id) const {
    auto* u = findUnit(id);
    return u && u->format == AdFormat::Rewarded && u->state == Unit::State::Ready;
}
bool MaxSdk::isInterstitialReady(const std::string& id) const {
    auto* u = findUnit(id);
    return u && u->format == AdFormat::Interstitial && u->state == Unit::State::Ready;
}

void MaxSdk::showRewardedAd(const std::string& id, const std::string& placement) {
    show(unit(id, AdFormat::Rewarded), placement);
}
void MaxSdk::showInterstitial(const std::string& id, const std::string& placement) {
    show(unit(id, AdFormat::Interstitial), placement);
}

void MaxSdk::show(Unit& u, const std::string& placement) {
    auto& events = eventsOf(u.format);
    Unit* unitPtr = &u;
    if (!showingUnit().empty() || u.state != Unit::State::Ready) {
        ErrorInfo error{
            -1, u.state == Unit::State::Ready ? "Another ad is showing" : "The ad is not ready"};
        AdInfo info = u.info;
        after(0, [&events, id = u.id, error, info] {
            events.OnAdDisplayFailedEvent.invoke(id, error, info);
        });
        return;
    }
    u.info.Placement = placement;
    const std::uint64_t generation = ++u.generation;
    if (int& injected = showFailures_[u.format]; injected > 0) {
        --injected;
        u.state = Unit::State::Idle;  // a failed show uses the ad up
        after(0.1, [&events, unitPtr] {
            events.OnAdDisplayFailedEvent.invoke(unitPtr->id, ErrorInfo{-23, "Display failed"},
                                                 unitPtr->info);
            // The failed video's screen closes again, as on a phone.
            events.OnAdHiddenEvent.invoke(unitPtr->id, unitPtr->info);
        });
        return;
    }
    u.state = Unit::State::Showing;
    u.displayed = false;
    u.length = u.format == AdFormat::Rewarded ? simulation_.rewardedSeconds
                                              : simulation_.interstitialSeconds;
    u.ended = false;
    // The video's screen opens once the network has delivered it, and reports itself displayed
    // a moment after that (with the default, the screen opens at once).
    const double opensAfter = std::max(0.0, simulation_.displaySeconds - kDisplayedAfterOpening);
    auto open = [this, unitPtr, generation] {
        if (unitPtr->generation != generation || unitPtr->state != Unit::State::Showing) return;
        unitPtr->displayed = true;
        unitPtr->shownAt = now();
        buildOverlay(*unitPtr);
    };
    if (opensAfter <= 0)
        open();
    else
        after(opensAfter, open);
    after(simulation_.displaySeconds, [&events, unitPtr, generation] {
        if (unitPtr->generation != generation || unitPtr->state != Unit::State::Showing ||
            !unitPtr->displayed)
            return;
        events.OnAdDisplayedEvent.invoke(unitPtr->id, unitPtr->info);
        events.OnAdRevenuePaidEvent.invoke(unitPtr->id, unitPtr->info);
    });
}

std::string MaxSdk::showingUnit() const {
    for (auto& [id, u] : units_)
        if (u->state == Unit::State::Showing) return id;
    return {};
}

double MaxSdk::secondsLeft() const {
    for (auto& [id, u] : units_)
        if (u->state == Unit::State::Showing)
            return u->displayed
                       ? std::max(0.0, u->length - (engine_.time().unscaledTime - u->shownAt))
                       : u->length;
    return 0;
}

void MaxSdk::closeShownAd() {
    for (auto& [id, u] : units_)
        if (u->state == Unit::State::Showing) {
            // Interstitials can be skipped only after a few seconds.
            if (u->format == AdFormat::Interstitial && !u->ended &&
                now() - u->shownAt + engine::kTimeEpsilon < simulation_.interstitialSkipAfter)
                return;
            finishShow(*u);
            return;
        }
}

void MaxSdk::finishShow(Unit& u) {
    if (u.state != Unit::State::Showing) return;
    u.state = Unit::State::Idle;
    ++u.generation;
    if (auto* o = u.overlay.get()) engine::destroy(*o);
    u.overlay.reset();
    const AdInfo info = u.info;
    eventsOf(u.format).OnAdHiddenEvent.invoke(u.id, info);
}

void MaxSdk::buildOverlay(Unit& u) {
    auto& root = engine::GameObject::createUI("AdOverlay");
    root.transform().setCentered({0, 0}, {engine::kCanvasWidth, engine::kCanvasHeight});
    root.addComponent<engine::Canvas>().sortingOrder = kOverlayOrder;
    addPanel(root, "Background", {0, 0}, {engine::kCanvasWidth, engine::kCanvasHeight},
             engine::Color{0.02f, 0.02f, 0.05f, 1}, true);
    addLabel(root, "Network", "Ad \u00b7 " + u.info.NetworkName, {-120, 360}, {220, 40}, 20);
    auto& video =
        addPanel(root, "Video", {0, 40}, {440, 260}, networkColour(u.info.NetworkName), false);
    video.cornerRadius = 12;
    addLabel(video.gameObject(), "Caption",
             u.format == AdFormat::Rewarded ? "Rewarded video" : "Video ad", {0, 0}, {400, 60}, 32);
    addPanel(root, "ProgressBack", {0, -110}, {440, 10}, engine::Color{1, 1, 1, 0.2f}, false);
    auto& bar = addPanel(root, "Progress", {-220, -110}, {0, 10}, engine::Color::white(), false);
    u.progress = engine::Ref<engine::GameObject>(&bar.gameObject());
    auto& count = addLabel(root, "Countdown", "", {0, -160}, {440, 40}, 24);
    u.countdown = engine::Ref<engine::Text>(&count);

    auto& close = engine::GameObject::createUI("CloseButton", &root);
    close.transform().setCentered({196, 360}, {64, 64});
    auto& closeImage = close.addComponent<engine::Image>();
    closeImage.color = engine::Color{1, 1, 1, 0.25f};
    closeImage.cornerRadius = 32;
    auto& closeButton = close.addComponent<engine::Button>();
    closeButton.onClick.addListener([this] { closeShownAd(); });
    addLabel(close, "Text", "X", {0, 0}, {60, 60}, 30);
    u.closeButton = engine::Ref<engine::GameObject>(&close);
    u.overlay = engine::Ref<engine::GameObject>(&root);
    // The back key closes the video once its close button shows; before that it does nothing.
    auto& back = root.addComponent<engine::BackButton>();
    back.action = [b = engine::Ref<engine::Button>(closeButton)] {
        if (auto* button = b.get(); button && button->gameObject().activeInHierarchy())
            button->click();
        return true;
    };
    refreshOverlay(u);
}

void MaxSdk::refreshOverlay(Unit& u) {
    const double elapsed = now() - u.shownAt;
    const double left = std::max(0.0, u.length - elapsed);
    if (auto* t = u.countdown.get()) {
        if (u.ended)
            t->text = u.format == AdFormat::Rewarded ? "Reward earned! Closing..." : "Closing...";
        else
            t->text =
                u.format == AdFormat::Rewarded
                    ? "Reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s"
                    : "Video ends in " + std::to_string(static_cast<int>(std::ceil(left))) + " s";
    }
    if (auto* bar = u.progress.get()) {
        const float done =
            u.length > 0 ? static_cast<float>(std::min(1.0, elapsed / u.length)) : 1.0f;
        bar->transform().setCentered({-220 + 220 * done, -110}, {440 * done, 10});
    }
    if (auto* close = u.closeButton.get()) {
        const bool closable = u.format == AdFormat::Rewarded || u.ended ||
                              elapsed + engine::kTimeEpsilon >= simulation_.interstitialSkipAfter;
        if (close->activeSelf() != closable) close->setActive(closable);
    }
}

void MaxSdk::createBanner(const std::string& id, BannerPosition position) {
    auto& u = unit(id, AdFormat::Banner);
    u.position = position;
    if (u.state == Unit::State::Ready) u.state = Unit::State::Idle;  // created again: a new load
    ++u.generation;
    u.state = Unit::State::Idle;
    load(u);
}

void MaxSdk::setBannerWidth(const std::string& id, float width) {
    unit(id, AdFormat::Banner).width = width;
}

void MaxSdk::setBannerBackgroundColor(const std::string& id, engine::Color color) {
    unit(id, AdFormat::Banner).background = color;
}

void MaxSdk::showBanner(const std::string& id) {
    auto& u = unit(id, AdFormat::Banner);
    if (u.shown) return;
    u.shown = true;
    u.nextPayAt = now();  // the first impression is paid at once when the banner has an ad
}

void MaxSdk::hideBanner(const std::string& id) {
    auto& u = unit(id, AdFormat::Banner);
    u.shown = false;
    if (auto* o = u.bannerObject.get()) engine::destroy(*o);
    u.bannerObject.reset();
}

bool MaxSdk::isBannerShown(const std::string& id) const {
    auto* u = findUnit(id);
    return u && u->shown && u->state == Unit::State::Ready;
}

void MaxSdk::buildBanner(Unit& u) {
    auto& root = engine::GameObject::createUI("BannerAd");
    root.transform().setCentered({0, 0}, {engine::kCanvasWidth, engine::kCanvasHeight});
    root.addComponent<engine::Canvas>().sortingOrder = kBannerOrder;
    const float y = u.position == BannerPosition::BottomCenter
                        ? -engine::kCanvasHeight / 2 + kBannerHeight / 2
                        : engine::kCanvasHeight / 2 - kBannerHeight / 2;
    // Clicks on the simulated banner do nothing, so it lets taps through to the screen.
    auto& strip = addPanel(root, "Banner", {0, y}, {u.width, kBannerHeight}, u.background, false);
    auto& card = addPanel(strip.gameObject(), "Card", {0, 0}, {u.width - 8, kBannerHeight - 8},
                          networkColour(u.info.NetworkName), false);
    card.cornerRadius = 6;
    addLabel(card.gameObject(), "Text", "Ad \u00b7 " + u.info.NetworkName, {0, 0},
             {u.width - 16, kBannerHeight - 12}, 16)
        .fontStyle = engine::FontStyle::Bold;
    u.bannerObject = engine::Ref<engine::GameObject>(&root);
}

void MaxSdk::tick(engine::FramePhase phase) {
    if (phase != engine::FramePhase::EarlyUpdate) return;
    const double t = now() + engine::kTimeEpsilon;
    // Timers that come due (a timer may add timers; those wait for a later frame).
    std::vector<Timer> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->due <= t) {
            due.push_back(std::move(*it));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
    for (auto& timer : due) timer.fn();

    for (auto& [id, uptr] : units_) {
        Unit& u = *uptr;
        if (u.format == AdFormat::Banner) {
            const bool visible = u.shown && u.state == Unit::State::Ready;
            if (visible && !u.bannerObject) buildBanner(u);
            if (!visible && u.bannerObject) {
                if (auto* o = u.bannerObject.get()) engine::destroy(*o);
                u.bannerObject.reset();
            }
            if (visible && u.nextPayAt <= t) {
                u.nextPayAt = now() + simulation_.bannerRefreshSeconds;
                Banner.OnAdRevenuePaidEvent.invoke(u.id, u.info);
            }
            continue;
        }
        if (u.state != Unit::State::Showing || !u.displayed) continue;
        if (!u.overlay) {  // the scene that held the video went away
            finishShow(u);
            continue;
        }
        if (!u.ended && now() - u.shownAt + engine::kTimeEpsilon >= u.length) {
            u.ended = true;
            const std::uint64_t generation = u.generation;
            if (u.format == AdFormat::Rewarded)
                Rewarded.OnAdReceivedRewardEvent.invoke(u.id, Reward{}, u.info);
            Unit* unitPtr = &u;
            after(simulation_.endCardSeconds, [this, unitPtr, generation] {
                if (unitPtr->generation == generation) finishShow(*unitPtr);
            });
        }
        if (u.state == Unit::State::Showing) refreshOverlay(u);
    }
}

}  // namespace sdk::ads
