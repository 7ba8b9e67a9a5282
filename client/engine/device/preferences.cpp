#include "engine/device/preferences.h"

#include "engine/device/device_profile.h"

namespace engine {

Preferences::Preferences(Engine& engine) : engine_(engine) {
    engine_.addSystem(FramePhase::EndOfFrame, this);
}

Preferences::~Preferences() {
    engine_.removeSystem(this);
    if (store_) store_->save();
}

Preferences& Preferences::get() { return Engine::current().service<Preferences>(); }

PreferenceStore& Preferences::store() {
    auto& profiles = engine_.service<ProfileService>();
    if (!store_ || generation_ != profiles.generation()) {
        if (store_) store_->save();
        store_ = std::make_unique<PreferenceStore>(profiles.profile().folder / "prefs.json");
        generation_ = profiles.generation();
    }
    return *store_;
}

void Preferences::tick(FramePhase) {
    // The engine tells components, not services, about quitting; the first frame
    // end after quit() was requested is the moment to write.
    if (savedAtQuit_ || !engine_.quitRequested()) return;
    savedAtQuit_ = true;
    if (store_) store_->save();
}

}  // namespace engine
