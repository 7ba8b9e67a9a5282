#pragma once
// The main-thread dispatcher: any thread posts work, the frame loop drains it
// once per frame on the main thread. Task continuations travel through here.
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class Dispatcher {
public:
    // The process-wide dispatcher that the running engine drains.
    static Dispatcher& main();

    // Queues fn to run on the main thread at the next drain. Thread-safe.
    void post(std::function<void()> fn);
    // Runs everything queued before this call; work posted meanwhile waits for the next drain.
    // Returns the number of callbacks run.
    size_t drain();
    // Drops everything queued (used when an engine shuts down).
    void clear();
    size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

}  // namespace engine
