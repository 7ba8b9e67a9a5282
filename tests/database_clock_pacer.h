// Keeps a remote database client's clock in step with the engine's fixed clock: each frame a
// test steps moves it by the frame's time, so the client's resend and back-off timers run in
// frames, as the game's own waits do, and never on real time.
#pragma once
#include <memory>

#include "engine/core/engine.h"
#include "sdk/db/database_clock.h"

namespace testsupport {

class DatabaseClockPacer : public engine::FrameSystem {
  public:
    explicit DatabaseClockPacer(engine::Engine& engine)
        : engine_(engine), clock_(std::make_shared<sdk::db::ManualDatabaseClock>()) {
        engine_.addSystem(engine::FramePhase::EarlyUpdate, this);
    }
    ~DatabaseClockPacer() override { engine_.removeSystem(this); }
    DatabaseClockPacer(const DatabaseClockPacer&) = delete;
    DatabaseClockPacer& operator=(const DatabaseClockPacer&) = delete;

    // For DatabaseOptions::clock.
    const std::shared_ptr<sdk::db::ManualDatabaseClock>& clock() const { return clock_; }

    void tick(engine::FramePhase) override { clock_->advance(engine_.time().unscaledDeltaTime); }

  private:
    engine::Engine& engine_;
    std::shared_ptr<sdk::db::ManualDatabaseClock> clock_;
};

}  // namespace testsupport
