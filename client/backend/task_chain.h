#pragma once
// Sequencing of database tasks for the awaitable writers: each step starts
// when the previous one has completed, and the chain ends faulted (or
// cancelled) at the first step that did, without running the rest.
#include <functional>
#include <string>

#include "engine/core/task.h"

namespace tarvolo {

// Runs `next` once `first` has completed; the result is next's task, or
// first's fault or cancellation.
template <class T>
engine::Task<void> thenRun(engine::Task<T> first,
                           std::function<engine::Task<void>(const engine::Task<T>&)> next) {
    engine::TaskSource<void> done;
    first.then([done, next = std::move(next)](const engine::Task<T>& t) mutable {
        if (t.isFaulted()) return void(done.setError(t.error()));
        if (t.isCanceled()) return void(done.setCanceled());
        engine::Task<void> following;
        try {
            following = next(t);
        } catch (const std::exception& e) {
            return void(done.setError(e.what()));
        }
        following.then([done](const engine::Task<void>& f) mutable {
            if (f.isFaulted())
                done.setError(f.error());
            else if (f.isCanceled())
                done.setCanceled();
            else
                done.setResult();
        });
    });
    return done.task();
}

inline engine::Task<void> thenRun(engine::Task<void> first,
                                  std::function<engine::Task<void>()> next) {
    return thenRun<void>(std::move(first),
                         [next = std::move(next)](const engine::Task<void>&) { return next(); });
}

}  // namespace tarvolo
