/*
 * Collects callbacks under a mutex and runs them in posting order on the thread that calls drain.
 */
#include "engine/core/dispatcher.h"

#include <exception>

#include "engine/core/log.h"

namespace engine {

Dispatcher& Dispatcher::main() {
    static Dispatcher instance;
    return instance;
}

void Dispatcher::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
}

size_t Dispatcher::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole queue lets the callbacks run without the lock, so one of them can call
        // post without deadlocking.
        batch.swap(queue_);
    }
    for (auto& fn : batch) {
        try {
            fn();
        } catch (const std::exception& e) {
            // A throwing callback is logged and the rest of the batch still runs.
            logError(std::string("main-thread callback threw: ") + e.what());
        } catch (...) {
            logError("main-thread callback threw an unknown exception");
        }
    }
    return batch.size();
}

void Dispatcher::clear() {
    std::lock_guard lock(mutex_);
    queue_.clear();
}

size_t Dispatcher::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace engine
