/*
 * Runs simulated surveys as a state machine driven by a per-frame tick. init() schedules a fetch,
 * tick() turns a due fetch into an offer or a "not available" event, show() opens the overlay, and
 * closing it schedules the next fetch. The overlay's buttons call the same public methods that
 * game code can call, and each of these checks the state first, so a late or repeated call does
 * nothing. State is changed before most events are raised, which lets listeners call back into the
 * object.
 */
#include "sdk/survey/survey_sdk.h"

#include <array>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/device/random.h"

namespace sdk::survey {
namespace {

constexpr int kOverlayOrder = 1000;
// Sizes both the answer table and the row of buttons, so button i has a matching entry in each
// question.
constexpr int kMaxAnswers = 4;

struct Question {
    const char* text;
    std::array<const char*, kMaxAnswers> answers;
};

// The simulated panel's questions; a survey asks the first `questions` of them, in turn.
constexpr std::array<Question, 6> kQuestions{{
    {"How often do you play games on your phone?", {"Every day", "Weekly", "Rarely", "Never"}},
    {"Which kind of games do you like most?", {"Puzzle", "Action", "Casino", "Sports"}},
    {"How many apps did you install last month?", {"None", "1 to 3", "4 to 10", "More"}},
    {"Where do you usually shop?", {"Online", "In stores", "Both", "I rarely shop"}},
    {"How do you watch videos?", {"Phone", "TV", "Computer", "Tablet"}},
    {"Which age group are you in?", {"Under 25", "25 to 39", "40 to 59", "60 or over"}},
}};

engine::GameObject& uiNode(engine::GameObject& parent, std::string name, glm::vec2 pos,
                           glm::vec2 size) {
    auto& g = engine::GameObject::createUI(std::move(name), &parent);
    g.transform().setCentered(pos, size);
    return g;
}

engine::Text& addText(engine::GameObject& parent, std::string name, std::string text, glm::vec2 pos,
                      glm::vec2 size, int fontSize, engine::Color colour) {
    auto& t = uiNode(parent, std::move(name), pos, size).addComponent<engine::Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    t.color = colour;
    t.alignment = engine::TextAnchor::MiddleCenter;
    t.bestFit = true;
    t.minSize = 10;
    // The caption lies over its button's image and must not take the press meant for it.
    t.raycastTarget = false;
    return t;
}

engine::GameObject& addButton(engine::GameObject& parent, std::string name, std::string caption,
                              glm::vec2 pos, glm::vec2 size, engine::Color colour,
                              std::function<void()> onClick) {
    auto& g = uiNode(parent, std::move(name), pos, size);
    auto& img = g.addComponent<engine::Image>();
    img.color = colour;
    img.cornerRadius = 14;
    img.raycastTarget = true;
    g.addComponent<engine::Button>().onClick.addListener(std::move(onClick));
    addText(g, "Text", std::move(caption), {0, 0}, {size.x - 12, size.y - 8}, 22,
            engine::Color::white())
        .fontStyle = engine::FontStyle::Bold;
    return g;
}

}  // namespace

// The engine is given a pointer to this object, so the destructor has to remove it again.
SurveySdk::SurveySdk(engine::Engine& engine) : engine_(engine) {
    engine_.addSystem(engine::FramePhase::EarlyUpdate, this);
}

SurveySdk::~SurveySdk() { engine_.removeSystem(this); }

SurveySdk& SurveySdk::get() { return engine::Engine::current().service<SurveySdk>(); }

double SurveySdk::now() const { return engine_.time().unscaledTime; }

void SurveySdk::init(const InitParams& params) {
    if (params.apiKey.empty()) engine::logWarning("surveys: initialised without an API key");
    params_ = params;
    initialized_ = true;
    ++initCount_;
    // The new parameters and the count above are already stored at this point; only the fetch is
    // put off. In the other states a survey on offer is dropped at once, because leaving Offered
    // makes isSurveyPresent() false.
    if (state_ == State::Open) return;  // the open survey finishes first; its close asks again
    state_ = State::Fetching;
    fetchLater();
}

void SurveySdk::fetchLater() {
    ++fetchGeneration_;
    // Replaces any earlier due time, so repeated requests lead to one offer: at time 12 with
    // loadSeconds 1, it falls due at 13.
    fetchAt_ = now() + simulation_.loadSeconds;
}

void SurveySdk::offer() {
    auto& rng = engine_.service<engine::RandomStreams>().stream("surveys");
    // The chance is asked for even when a forced failure decides the outcome below, so forcing
    // failures does not skip this use of the stream.
    bool available = rng.chance(simulation_.fillRate);
    if (failOffers_ > 0) {
        --failOffers_;
        available = false;
    }
    if (!available) {
        // Idle is not retried by tick(); another init() is needed to fetch again.
        state_ = State::Idle;
        onSurveyNotAvailable.invoke();
        return;
    }
    SurveyInfo info;
    // Until this requestUUID has completed the demographic survey, that is the one offered, and
    // its rewardValue stays at the default 0.
    if (!profiled_.count(params_.requestUUID)) {
        info.surveyClass = simulation_.demographicClass;
        info.surveyIR = 100;
        info.surveyLOI = 1;
    } else {
        info.surveyClass = "Basic";
        info.rewardValue = rng.rangeInclusive(simulation_.rewardMin, simulation_.rewardMax);
        // Derived from the reward just drawn: a reward of 120 gives 60 plus 10 to 60, so 70 to
        // 120.
        info.surveyCPA = info.rewardValue / 2 + rng.rangeInclusive(10, 60);
        info.surveyIR = rng.rangeInclusive(20, 95);
        info.surveyLOI = rng.rangeInclusive(3, 15);
    }
    current_ = info;
    // Set before the event, so a listener may call show() straight away.
    state_ = State::Offered;
    onSurveyReceived.invoke(info);
}

void SurveySdk::show() {
    if (state_ != State::Offered) {
        engine::logWarning("surveys: show with no survey on offer");
        return;
    }
    state_ = State::Open;
    // Progress is reset before showPage(), which reads question_ to choose the text.
    question_ = 0;
    completed_ = false;
    buildOverlay();
    showPage(Page::Intro);
    onSurveyOpened.invoke();
}

void SurveySdk::start() {
    if (state_ != State::Open) return;
    showPage(Page::Question);
}

// The choice itself is ignored; only the number of answers matters. With three questions, the
// first two answers raise question_ to 1 and 2 and show the next page, and the third raises it to
// 3 and completes the survey.
void SurveySdk::answer(int) {
    if (state_ != State::Open || completed_) return;
    const bool demographic = current_.surveyClass == simulation_.demographicClass;
    if (question_ == 0 && !demographic) {
        // A forced value of 1 screens out, 0 lets the player through, and -1 leaves it to the
        // random draw. The reset below makes a forced value last for one paid survey; a
        // demographic survey never gets here and so does not use it up.
        bool screenOut = forcedScreenout_ >= 0
                             ? forcedScreenout_ == 1
                             : engine_.service<engine::RandomStreams>().stream("surveys").chance(
                                   simulation_.screenoutChance);
        forcedScreenout_ = -1;
        if (screenOut) {
            completed_ = true;  // nothing more to answer
            showPage(Page::ScreenedOut);
            onUserNotEligible.invoke();
            return;
        }
    }
    ++question_;
    // The minimum of 1 means a setting of zero or less still ends after one answer.
    if (question_ < std::max(1, simulation_.questions)) {
        showPage(Page::Question);
        return;
    }
    // From here further answers are ignored, while the state stays Open and the Done page remains
    // until close() is called.
    completed_ = true;
    if (demographic) profiled_.insert(params_.requestUUID);
    showPage(Page::Done);
    onSurveyCompleted.invoke(current_);
}

void SurveySdk::reject() {
    if (state_ != State::Open) return;
    // Raised while the survey is still open, so listeners hear of the rejection before
    // onSurveyClosed. If one of them closes the survey itself, the call below finds it closed and
    // returns.
    onUserRejectedSurvey.invoke();
    close();
}

void SurveySdk::close() {
    if (state_ != State::Open) return;
    if (auto* o = overlay_.get()) engine::destroy(*o);
    overlay_.reset();
    // Leaving Open before the event means listeners see isOpen() as false, and a nested close()
    // does nothing.
    state_ = State::Fetching;
    fetchLater();
    onSurveyClosed.invoke();
}

void SurveySdk::buildOverlay() {
    auto& root = engine::GameObject::createUI("SurveyOverlay");
    root.transform().setCentered({0, 0}, {engine::kCanvasWidth, engine::kCanvasHeight});
    root.addComponent<engine::Canvas>().sortingOrder = kOverlayOrder;
    auto& dim = uiNode(root, "Background", {0, 0}, {engine::kCanvasWidth, engine::kCanvasHeight})
                    .addComponent<engine::Image>();
    dim.color = engine::Color{0.05f, 0.05f, 0.12f, 0.92f};
    // The full-screen panel takes presses beside the card, so they do not reach what lies behind
    // it.
    dim.raycastTarget = true;
    auto& cardObject = uiNode(root, "Card", {0, 0}, {440, 640});
    auto& card = cardObject.addComponent<engine::Image>();
    card.color = engine::Color::rgba8(245, 244, 250);
    card.cornerRadius = 20;
    card.raycastTarget = true;
    const engine::Color ink = engine::Color::rgba8(48, 40, 72);
    title_ =
        engine::Ref<engine::Text>(&addText(cardObject, "Title", "", {0, 270}, {380, 50}, 28, ink));
    title_->fontStyle = engine::FontStyle::Bold;
    body_ = engine::Ref<engine::Text>(
        &addText(cardObject, "Question", "", {0, 170}, {380, 120}, 24, ink));
    // References from an earlier overlay must go: showPage() uses the position in this list as the
    // index into a question's four answers, and a longer list would read past them.
    answers_.clear();
    for (int i = 0; i < kMaxAnswers; ++i) {
        // Rows are 84 apart, at y 50, -34, -118 and -202. The lower ones share their place with
        // the Start, No thanks and Done buttons, which works because showPage() never activates
        // both groups together.
        auto& b = addButton(cardObject, "Answer" + std::to_string(i), "", {0, 50.0f - i * 84.0f},
                            {340, 68}, engine::Color::rgba8(80, 60, 170), [this, i] { answer(i); });
        answers_.emplace_back(&b);
    }
    startButton_ = engine::Ref<engine::GameObject>(
        &addButton(cardObject, "StartButton", "Start survey", {0, -120}, {300, 76},
                   engine::Color::rgba8(24, 96, 48), [this] { start(); }));
    rejectButton_ = engine::Ref<engine::GameObject>(
        &addButton(cardObject, "RejectButton", "No thanks", {0, -210}, {300, 64},
                   engine::Color::rgba8(90, 90, 104), [this] { reject(); }));
    doneButton_ = engine::Ref<engine::GameObject>(
        &addButton(cardObject, "DoneButton", "Done", {0, -200}, {300, 76},
                   engine::Color::rgba8(24, 96, 48), [this] { close(); }));
    auto& closeButton = addButton(cardObject, "CloseButton", "X", {184, 284}, {52, 52},
                                  engine::Color::rgba8(156, 36, 40), [this] { close(); });
    overlay_ = engine::Ref<engine::GameObject>(&root);
    // The back action is tied to the X button, which showPage() never hides, so it can leave the
    // survey from every page.
    root.addComponent<engine::BackButton>().button = closeButton.getComponent<engine::Button>();
}

// Refreshes the whole card for one page, hidden buttons included. The helpers test each reference
// first, so parts that have already been destroyed are skipped.
void SurveySdk::showPage(Page page) {
    auto setActive = [](const engine::Ref<engine::GameObject>& g, bool on) {
        if (auto* o = g.get()) o->setActive(on);
    };
    auto setText = [](const engine::Ref<engine::Text>& t, const std::string& s) {
        if (auto* o = t.get()) o->text = s;
    };
    const bool demographic = current_.surveyClass == simulation_.demographicClass;
    setActive(startButton_, page == Page::Intro);
    setActive(rejectButton_, page == Page::Intro);
    setActive(doneButton_, page == Page::ScreenedOut || page == Page::Done);
    // The modulo reuses the six questions when a survey is longer: question_ 6 shows the first
    // again. It also keeps the index valid on the Done page, where question_ has already moved
    // past the last question.
    const Question& q = kQuestions[static_cast<size_t>(question_) % kQuestions.size()];
    for (size_t i = 0; i < answers_.size(); ++i) {
        setActive(answers_[i], page == Page::Question);
        if (auto* b = answers_[i].get())
            if (auto* t = b->find("Text"))
                if (auto* text = t->getComponent<engine::Text>()) text->text = q.answers[i];
    }
    const int total = std::max(1, simulation_.questions);
    switch (page) {
        case Page::Intro:
            setText(title_, demographic ? "About you" : "Paid survey");
            setText(body_, demographic ? "A short survey about you unlocks paid surveys."
                                       : std::to_string(total) + " questions, about " +
                                             std::to_string(current_.surveyLOI) + " min, for " +
                                             std::to_string(current_.rewardValue) + " " +
                                             current_.rewardName + ".");
            break;
        case Page::Question:
            setText(title_,
                    "Question " + std::to_string(question_ + 1) + " of " + std::to_string(total));
            setText(body_, q.text);
            break;
        case Page::ScreenedOut:
            setText(title_, "Thank you");
            setText(body_, "Sorry, you do not qualify for this survey.");
            break;
        case Page::Done:
            setText(title_, "Survey complete");
            setText(body_, demographic ? "Thank you! Paid surveys are now unlocked."
                                       : "Thank you! " + std::to_string(current_.rewardValue) +
                                             " " + current_.rewardName + " are on their way.");
            break;
    }
}

void SurveySdk::tick(engine::FramePhase phase) {
    if (phase != engine::FramePhase::EarlyUpdate) return;
    // Does the work of close() without destroying anything, so the next fetch is still scheduled
    // and listeners still hear that the survey ended.
    if (state_ == State::Open && !overlay_) {  // the scene that held the survey went away
        state_ = State::Fetching;
        fetchLater();
        onSurveyClosed.invoke();
        return;
    }
    // The tolerance keeps a rounding error in the clock from delaying a due offer by another
    // frame. offer() always leaves Fetching, so it runs once per scheduled fetch.
    if (state_ == State::Fetching && now() + engine::kTimeEpsilon >= fetchAt_) offer();
}

}  // namespace sdk::survey
