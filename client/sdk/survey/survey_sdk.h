#pragma once
// The survey SDK stand-in: initialised for one player, it offers one survey at
// a time from a simulated survey panel. A player's first survey is the
// demographic one (its class is SurveySimulation::demographicClass and it pays
// 0); after it come paid surveys. Showing a survey opens a full-screen overlay
// ("SurveyOverlay") with a few questions; a configurable chance screens the
// player out ("not eligible") at the first answer. Events are raised on the
// main thread; timing runs on unscaled time, since the game stops its own
// clock while a survey is open. Draws come from the engine's "surveys" stream.
//
// Overlay paths (scripts tap them): SurveyOverlay/Card/StartButton,
// .../RejectButton, .../Answer0 ... Answer3, .../DoneButton, .../CloseButton.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/ui/event.h"
#include "engine/ui/ui.h"

namespace sdk::survey {

struct SurveyInfo {
    std::string surveyClass;
    std::int32_t surveyCPA = 0;  // cost per action, in cents
    std::int32_t surveyIR = 0;   // incidence rate, percent
    std::int32_t surveyLOI = 0;  // length of interview, minutes
    std::string rewardName = "Points";
    std::int32_t rewardValue = 0;
};

struct InitParams {
    std::string apiKey;
    bool offerwallMode = false;
    bool releaseMode = false;
    bool rewardMode = false;
    std::string requestUUID;
    class Builder;
};

class InitParams::Builder {
  public:
    explicit Builder(std::string apiKey) { p_.apiKey = std::move(apiKey); }
    Builder& offerwallMode(bool on) { return p_.offerwallMode = on, *this; }
    Builder& releaseMode(bool on) { return p_.releaseMode = on, *this; }
    Builder& rewardMode(bool on) { return p_.rewardMode = on, *this; }
    Builder& requestUUID(std::string id) { return p_.requestUUID = std::move(id), *this; }
    InitParams build() const { return p_; }

  private:
    InitParams p_;
};

struct SurveySimulation {
    std::string demographicClass = "Demographics";
    double loadSeconds = 1.0;      // from init (or a closed survey) to the next offer
    double fillRate = 1.0;         // chance that a survey is available
    double screenoutChance = 0.2;  // chance that a paid survey screens the player out
    std::int32_t rewardMin = 50, rewardMax = 300;
    std::int32_t questions = 3;
};

class SurveySdk : public engine::FrameSystem {
  public:
    explicit SurveySdk(engine::Engine& engine);
    ~SurveySdk() override;
    SurveySdk(const SurveySdk&) = delete;
    SurveySdk& operator=(const SurveySdk&) = delete;

    static SurveySdk& get();

    void configure(SurveySimulation simulation) {
        simulation_ = std::move(simulation);
        configured_ = true;
    }
    const SurveySimulation& simulation() const { return simulation_; }
    bool configured() const { return configured_; }
    // The next paid survey screens the player out (true) or never does (false).
    void forceScreenout(bool screenOut) { forcedScreenout_ = screenOut ? 1 : 0; }
    // The next `count` offers find no survey.
    void failNextOffers(int count) { failOffers_ += count; }

    // Initialises for a player and asks for a survey. A new init drops the
    // survey on offer and asks again.
    void init(const InitParams& params);
    bool isInitialized() const { return initialized_; }
    // A survey is loaded and ready to show.
    bool isSurveyPresent() const { return state_ == State::Offered; }
    // Opens the survey on offer (nothing when none is).
    void show();
    bool isOpen() const { return state_ == State::Open; }
    // What the overlay's buttons do.
    void start();
    void answer(int choice);
    void reject();
    void close();
    // The survey on offer or open.
    const SurveyInfo& current() const { return current_; }
    int initCount() const { return initCount_; }

    engine::Event<SurveyInfo> onSurveyCompleted;
    engine::Event<> onSurveyOpened;
    engine::Event<> onSurveyClosed;
    engine::Event<SurveyInfo> onSurveyReceived;
    engine::Event<> onSurveyNotAvailable;
    engine::Event<> onUserNotEligible;
    engine::Event<> onUserRejectedSurvey;

    void tick(engine::FramePhase phase) override;

  private:
    enum class State { Idle, Fetching, Offered, Open };
    enum class Page { Intro, Question, ScreenedOut, Done };
    void fetchLater();
    void offer();
    void buildOverlay();
    void showPage(Page page);
    double now() const;

    engine::Engine& engine_;
    SurveySimulation simulation_;
    bool configured_ = false;
    bool initialized_ = false;
    int initCount_ = 0;
    InitParams params_;
    std::set<std::string> profiled_;  // players who answered the demographic survey
    State state_ = State::Idle;
    SurveyInfo current_;
    std::uint64_t fetchGeneration_ = 0;
    double fetchAt_ = -1;
    int question_ = 0;
    bool completed_ = false;
    int forcedScreenout_ = -1;
    int failOffers_ = 0;
    engine::Ref<engine::GameObject> overlay_;
    engine::Ref<engine::Text> title_, body_;
    std::vector<engine::Ref<engine::GameObject>> answers_;
    engine::Ref<engine::GameObject> startButton_, rejectButton_, doneButton_;
};

}  // namespace sdk::survey
