/*
 * Runs coroutines in step with the engine's frames. Starting a routine resumes it at once up to
 * its first wait; each wait stores a ready condition in the promise, and runRoutines() tests that
 * condition and resumes the routine when it holds. Handles and owners stop a routine by setting a
 * flag in its shared state, which the scheduler checks before resuming.
 */
#include "engine/core/routine.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/routine_state.h"
#include "engine/core/log.h"

namespace engine {

namespace detail {

double scaledNow() { return Engine::current().time().time; }
double unscaledNow() { return Engine::current().time().unscaledTime; }
long long frameNow() { return Engine::current().time().frameCount; }
}  // namespace detail

void Routine::promise_type::unhandled_exception() {
    try {
        // Rethrown only to learn its type. The error is logged and goes no further, so one failing
        // routine does not break the scheduler loop.
        throw;
    } catch (const std::exception& e) {
        logError(std::string("routine failed: ") + e.what());
    } catch (...) {
        logError("routine failed with an unknown exception");
    }
}

Routine& Routine::operator=(Routine&& o) noexcept {
    // The old frame is destroyed before taking the new one, so self-assignment must be skipped.
    // Clearing the source leaves a single owner.
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

bool RoutineHandle::isRunning() const {
    auto s = state_.lock();
    return s && !s->stopped && !s->finished;
}

void RoutineHandle::stop() {
    // Only sets the flag: a routine that stops itself still runs on to its next wait.
    if (auto s = state_.lock()) s->stopped = true;
}

void WaitForSeconds::await_suspend(Routine::Handle h) const {
    // The due time is fixed once: waiting 0.5 from time 10 is ready when the clock, plus the small
    // tolerance, reaches 10.5.
    double due = detail::scaledNow() + seconds;
    h.promise().ready = [due] { return detail::scaledNow() + kTimeEpsilon >= due; };
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
    double due = detail::unscaledNow() + seconds;
    h.promise().ready = [due] { return detail::unscaledNow() + kTimeEpsilon >= due; };
}

void NextFrame::await_suspend(Routine::Handle h) const {
    long long frame = detail::frameNow();
    h.promise().ready = [frame] { return detail::frameNow() > frame; };
}

void PollEvery::await_suspend(Routine::Handle h) const {
    // Shared, so copies of the ready function advance the same deadline.
    auto next = std::make_shared<double>(detail::scaledNow() + interval);
    double step = interval;
    auto cond = condition;
    h.promise().ready = [next, step, cond] {
        if (detail::scaledNow() + kTimeEpsilon < *next) return false;
        *next += step;
        return cond();
    };
}

void WaitRoutine::await_suspend(Routine::Handle h) const {
    // A handle whose state is gone counts as not running, so the wait ends.
    RoutineHandle other = handle;
    h.promise().ready = [other] { return !other.isRunning(); };
}

// ---- the scheduler, kept inside the engine

RoutineHandle Engine::startRoutine(Routine routine, Component* owner) {
    auto state = std::make_shared<detail::RoutineState>();
    state->handle = routine.release();
    // An empty routine yields an empty handle, which reports not running.
    if (!state->handle) return {};
    state->handle.promise().state = state;
    if (owner) {
        state->hasOwner = true;
        state->ownerRaw = owner;
        state->owner = std::static_pointer_cast<Component>(owner->shared_from_this());
        if (!owner->hasOwner() || !owner->gameObject().activeInHierarchy()) {
            logError("Coroutine couldn't be started because the game object '" + owner->name() +
                     "' is inactive!");
            // The frame was released from the Routine above, so it must be destroyed by hand here.
            state->handle.destroy();
            return {};
        }
    }
    routines_->list.push_back(state);
    // Runs synchronously up to the first wait, as a started routine does.
    state->resuming = true;
    state->handle.resume();
    state->resuming = false;
    if (state->handle.done()) state->finished = true;
    return RoutineHandle(state);
}

void Engine::stopRoutinesOf(const Component* owner) {
    for (auto& s : routines_->list)
        if (s->hasOwner && s->ownerRaw == owner) s->stopped = true;
    routines_->sweep();
}

size_t Engine::runningRoutineCount() const {
    size_t n = 0;
    for (auto& s : routines_->list)
        if (!s->stopped && !s->finished) ++n;
    return n;
}

void Engine::runRoutines() {
    auto& list = routines_->list;
    size_t count = list.size();  // routines started this frame wait for the next one
    ++routines_->walking;
    for (size_t i = 0; i < count; ++i) {
        // Copies the shared_ptr, because a resumed routine may start another and make the list
        // reallocate.
        auto s = list[i];
        if (s->stopped || s->finished) continue;
        if (s->hasOwner && s->owner.expired()) {
            s->stopped = true;
            continue;
        }
        auto& ready = s->handle.promise().ready;
        bool due = true;
        try {
            // No condition means the routine is due now. A condition that throws stops only its
            // own routine.
            due = !ready || ready();
        } catch (const std::exception& e) {
            logError(std::string("routine wait condition threw: ") + e.what());
            s->stopped = true;
            continue;
        }
        if (!due) continue;
        // Cleared before resuming, since the resumed routine stores its next condition in the same
        // place.
        ready = nullptr;
        s->resuming = true;
        s->handle.resume();
        s->resuming = false;
        if (s->handle.done()) s->finished = true;
    }
    --routines_->walking;
    routines_->sweep();
}

// The callback is taken by value, so it lives in the coroutine frame throughout the wait.
Routine delayAction(double dTime, std::function<void()> callback) {
    co_await WaitForSeconds{dTime};
    if (callback) callback();
}

}  // namespace engine
