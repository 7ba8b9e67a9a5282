#pragma once
// Tasks: the awaitable results of service calls. A task ends exactly once as
// completed (with a value), faulted (with a message) or cancelled. Any thread
// may finish it; continuations registered with then() always run on the main
// thread through Dispatcher::main(), at the next drain after the task ended.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/dispatcher.h"

namespace engine {

enum class TaskStatus { Pending, Completed, Faulted, Canceled };

struct Unit {};

namespace detail {
template <class T>
using TaskValue = std::conditional_t<std::is_void_v<T>, Unit, T>;

template <class T>
struct TaskState {
    // A continuation gets its task's state when it runs instead of holding it: a task that
    // never ends (its producer went away) would otherwise keep itself, and everything its
    // continuations hold, alive for ever.
    using Continuation = std::function<void(const std::shared_ptr<TaskState>&)>;
    std::mutex mutex;
    std::atomic<TaskStatus> status{TaskStatus::Pending};
    std::optional<TaskValue<T>> value;
    std::string error;
    std::vector<Continuation> continuations;

    // Ends the task (self is this state) once; later calls are ignored and return false.
    template <class Fill>
    static bool finish(const std::shared_ptr<TaskState>& self, TaskStatus to, Fill&& fill) {
        std::vector<Continuation> run;
        {
            std::lock_guard lock(self->mutex);
            if (self->status.load() != TaskStatus::Pending) return false;
            fill(*self);
            self->status.store(to);
            run.swap(self->continuations);
        }
        for (auto& c : run) Dispatcher::main().post([c = std::move(c), self] { c(self); });
        return true;
    }
};
}  // namespace detail

template <class T = void>
class Task {
  public:
    using Value = detail::TaskValue<T>;
    Task() : state_(std::make_shared<detail::TaskState<T>>()) {}

    TaskStatus status() const { return state_->status.load(); }
    bool isDone() const { return status() != TaskStatus::Pending; }
    bool isCompleted() const { return status() == TaskStatus::Completed; }
    bool isFaulted() const { return status() == TaskStatus::Faulted; }
    bool isCanceled() const { return status() == TaskStatus::Canceled; }

    // The value of a completed task; throws std::logic_error otherwise.
    const Value& result() const {
        if (!isCompleted()) throw std::logic_error("task has no result: " + error());
        return *state_->value;
    }
    // The message of a faulted task ("" otherwise).
    std::string error() const {
        std::lock_guard lock(state_->mutex);
        return state_->error;
    }

    // Runs fn(task) on the main thread once the task has ended; returns a task
    // for fn's result, faulted when fn throws.
    template <class F>
    auto then(F&& fn) const -> Task<std::invoke_result_t<F, const Task<T>&>>;

    static Task fromResult(Value v = Value{});
    static Task fromError(std::string message);
    static Task canceled();

    // Two handles are equal when they name the same task.
    bool operator==(const Task& other) const { return state_ == other.state_; }

  private:
    template <class U>
    friend class TaskSource;
    template <class U>
    friend class Task;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}
    void onDone(typename detail::TaskState<T>::Continuation fn) const {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->status.load() == TaskStatus::Pending) {
                state_->continuations.push_back(std::move(fn));
                return;
            }
        }
        Dispatcher::main().post([fn = std::move(fn), state = state_] { fn(state); });
    }
    std::shared_ptr<detail::TaskState<T>> state_;
};

// The producing side of a task.
template <class T = void>
class TaskSource {
  public:
    using Value = detail::TaskValue<T>;
    Task<T> task() const { return task_; }
    bool setResult(Value v = Value{}) {
        return detail::TaskState<T>::finish(task_.state_, TaskStatus::Completed,
                                            [&](auto& s) { s.value.emplace(std::move(v)); });
    }
    bool setError(std::string message) {
        return detail::TaskState<T>::finish(task_.state_, TaskStatus::Faulted,
                                            [&](auto& s) { s.error = std::move(message); });
    }
    bool setCanceled() {
        return detail::TaskState<T>::finish(task_.state_, TaskStatus::Canceled,
                                            [](auto& s) { s.error = "canceled"; });
    }

  private:
    Task<T> task_;
};

template <class T>
Task<T> Task<T>::fromResult(Value v) {
    TaskSource<T> s;
    s.setResult(std::move(v));
    return s.task();
}
template <class T>
Task<T> Task<T>::fromError(std::string message) {
    TaskSource<T> s;
    s.setError(std::move(message));
    return s.task();
}
template <class T>
Task<T> Task<T>::canceled() {
    TaskSource<T> s;
    s.setCanceled();
    return s.task();
}

template <class T>
template <class F>
auto Task<T>::then(F&& fn) const -> Task<std::invoke_result_t<F, const Task<T>&>> {
    using R = std::invoke_result_t<F, const Task<T>&>;
    TaskSource<R> next;
    onDone([next,
            fn = std::forward<F>(fn)](const std::shared_ptr<detail::TaskState<T>>& state) mutable {
        const Task<T> self(state);
        try {
            if constexpr (std::is_void_v<R>) {
                fn(self);
                next.setResult();
            } else {
                next.setResult(fn(self));
            }
        } catch (const std::exception& e) {
            next.setError(e.what());
        } catch (...) {
            next.setError("continuation threw an unknown exception");
        }
    });
    return next.task();
}

}  // namespace engine
