#pragma once
// Frame-stepped routines on C++20 coroutines. A function returning Routine
// runs synchronously up to its first co_await, then the scheduler resumes it
// in the frame loop (after every component's update) once its wait is over.
//
//   Routine blink(Image& img) {
//       co_await WaitForSeconds{0.5};   // scaled time: halts while the time scale is 0
//       co_await nextFrame();
//       co_await WaitUntil{[&] { return ready; }};
//       auto t = co_await someTask;    // resumes once the task has ended
//   }
//
// A routine started by a component ends when that component is destroyed or
// its object is deactivated; its frame (and its locals) are destroyed then.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/task.h"

namespace engine {

class Component;

namespace detail {
struct RoutineState;
}

class Routine {
public:
    struct promise_type {
        std::function<bool()> ready;  // the current wait; empty = resume next frame
        std::weak_ptr<detail::RoutineState> state;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();
    Handle release() {
        auto h = h_;
        h_ = {};
        return h;
    }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

// A handle to a started routine; it goes stale (isRunning() false) when the routine ends.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineState> s) : state_(std::move(s)) {}
    bool isRunning() const;
    bool isValid() const { return isRunning(); }
    // Stops the routine; its frame is destroyed before the next resume. Safe on a stale handle.
    void stop();
    bool operator==(const RoutineHandle& o) const { return !state_.owner_before(o.state_) && !o.state_.owner_before(state_); }

private:
    friend struct WaitRoutine;
    std::weak_ptr<detail::RoutineState> state_;
};

// ---- awaitables (usable inside Routine coroutines only)

namespace detail {
double scaledNow();
double unscaledNow();
long long frameNow();
}  // namespace detail

// Sets the promise's wait condition and suspends.
struct WaitBase {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
};

// Waits the given number of scaled seconds (stops while the time scale is 0).
struct WaitForSeconds : WaitBase {
    double seconds;
    explicit WaitForSeconds(double s) : seconds(s) {}
    void await_suspend(Routine::Handle h) const;
};

// Waits unscaled (real) seconds.
struct WaitForSecondsRealtime : WaitBase {
    double seconds;
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    void await_suspend(Routine::Handle h) const;
};

// Resumes in the next frame.
struct NextFrame : WaitBase {
    void await_suspend(Routine::Handle h) const;
};
inline NextFrame nextFrame() { return {}; }

// Resumes in the first frame in which the condition holds (checked every frame).
struct WaitUntil : WaitBase {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    void await_suspend(Routine::Handle h) const { h.promise().ready = condition; }
};

// Checks the condition every `interval` scaled seconds (the first check after
// one interval), resuming when it holds: the polling the web requests use.
struct PollEvery : WaitBase {
    double interval;
    std::function<bool()> condition;
    PollEvery(double i, std::function<bool()> c) : interval(i), condition(std::move(c)) {}
    void await_suspend(Routine::Handle h) const;
};

// Waits for another routine to finish.
struct WaitRoutine : WaitBase {
    RoutineHandle handle;
    explicit WaitRoutine(RoutineHandle h) : handle(std::move(h)) {}
    void await_suspend(Routine::Handle h) const;
};

// co_await on a task resumes once it has ended and yields the task itself.
template <class T>
struct TaskAwaiter {
    Task<T> task;
    bool await_ready() const noexcept { return task.isDone(); }
    void await_suspend(Routine::Handle h) const {
        Task<T> t = task;
        h.promise().ready = [t] { return t.isDone(); };
    }
    Task<T> await_resume() const { return task; }
};
template <class T>
TaskAwaiter<T> operator co_await(Task<T> t) {
    return TaskAwaiter<T>{std::move(t)};
}

}  // namespace engine
