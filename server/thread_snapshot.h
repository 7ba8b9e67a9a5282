#pragma once
// A value many threads read on every request and few replace: each thread keeps the copy it
// fetched last and fetches again only when the value's version has changed, so a read takes no
// lock that the threads share.
#include <atomic>
#include <cstdint>
#include <memory>

namespace server {

// A version no value in the process has had yet, to store beside each new value.
inline uint64_t nextSnapshotVersion() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}

// The value as this thread saw it at this call site last, fetched again with fetch() only when
// `version` changed since. Valid until the thread's next call here. Versions are unique in the
// process, so a thread that reads the values of several owners fetches again on each change of
// owner and never takes one owner's value for another's.
template <class T, class Fetch>
const std::shared_ptr<const T>& threadSnapshot(const std::atomic<uint64_t>& version,
                                               Fetch&& fetch) {
    struct Seen {
        uint64_t version = 0;
        std::shared_ptr<const T> value;
    };
    thread_local Seen seen;
    // What is fetched after the version was read is that version's value or a newer one.
    uint64_t current = version.load(std::memory_order_acquire);
    if (seen.version != current) {
        seen.value = fetch();
        seen.version = current;
    }
    return seen.value;
}

}  // namespace server
