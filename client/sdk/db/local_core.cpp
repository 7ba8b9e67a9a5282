// The local backend: the tree database inside this process. Every call is
// finished before it returns; its continuation and listener callbacks still
// run on the main thread at the next dispatcher drain, as with the remote one.
#include <boost/json.hpp>
#include <mutex>
#include <unordered_map>

#include "engine/core/dispatcher.h"
#include "sdk/db/database_core.h"
#include "server/treedb/tree_db.h"

namespace sdk::db::detail {

namespace {
// Answers calls from an in-process TreeDb and keeps a table of listener states. The table is keyed
// by the id TreeDb hands out, so the same id serves to end the listening there.
class LocalCore : public DatabaseCore {
  public:
    explicit LocalCore(std::unique_ptr<treedb::TreeDb> db) : db_(std::move(db)) {}
    ~LocalCore() override { shutdown(); }

    engine::Task<boost::json::value> read(const std::string& path) override {
        auto p = treedb::Path::parse(path);
        if (!p) return engine::Task<boost::json::value>::fromError("Invalid path");
        return engine::Task<boost::json::value>::fromResult(db_->read(*p).value);
    }

    engine::Task<void> write(WriteKind kind, const std::string& path,
                             boost::json::value body) override {
        auto p = treedb::Path::parse(path);
        if (!p) return engine::Task<void>::fromError("Invalid path");
        // An Update body must be an object, as the DatabaseReference update methods build it.
        auto request = kind == WriteKind::Set
                           ? treedb::WriteRequest::set(*p, std::move(body))
                           : treedb::WriteRequest::update(*p, std::move(body.as_object()));
        engine::TaskSource<void> source;
        db_->write(std::move(request), [source](const treedb::WriteOutcome& o) mutable {
            if (o.ok())
                source.setResult();
            else
                source.setError(o.message);
        });
        return source.task();
    }

    uint64_t listen(const std::string& path, ListenFn fn) override {
        auto p = treedb::Path::parse(path);
        if (!p) return 0;
        auto state = std::make_shared<Listening>();
        state->fn = std::move(fn);
        // Each event updates the view, then posts a copy of it. Writes of 1 and then 2 before a
        // drain therefore reach the handler as 1 and then 2, not as 2 twice.
        uint64_t id = db_->listen(*p, [state](const treedb::Event& e) {
            treedb::applyEvent(state->view, e);
            engine::Dispatcher::main().post([state, value = state->view] {
                // Tested when the callback runs, not when it is posted, so an unlisten in between
                // drops it.
                if (state->alive) state->fn(std::nullopt, value);
            });
        });
        std::lock_guard lock(mutex_);
        listening_[id] = state;
        return id;
    }

    void unlisten(uint64_t id) override {
        std::shared_ptr<Listening> state;
        {
            std::lock_guard lock(mutex_);
            auto it = listening_.find(id);
            // An unknown or already removed id is ignored; since the entry is erased under the
            // lock, only one of two racing calls goes on to db_.
            if (it == listening_.end()) return;
            state = it->second;
            listening_.erase(it);
        }
        db_->unlisten(id);
        state->alive = false;
    }

    // Marks listeners dead so that callbacks already posted do nothing. A second call, such as the
    // destructor's after an explicit shutdown, finds an empty table.
    void shutdown() override {
        std::lock_guard lock(mutex_);
        for (auto& [id, s] : listening_) {
            s->alive = false;
            db_->unlisten(id);
        }
        listening_.clear();
    }

  private:
    // Shared by the table, the TreeDb callback and each posted callback, so a callback still
    // queued after the core is destroyed can read alive.
    struct Listening {
        ListenFn fn;
        boost::json::value view;  // the listened value, kept current from the events
        std::atomic<bool> alive{true};
    };
    std::unique_ptr<treedb::TreeDb> db_;
    std::mutex mutex_;
    std::unordered_map<uint64_t, std::shared_ptr<Listening>> listening_;
};
}  // namespace

// Returns null when the database cannot be opened; error is handed to open for the reason.
std::shared_ptr<DatabaseCore> makeLocalCore(const std::string& file, std::string* error) {
    auto db = treedb::TreeDb::open({file, false}, error);
    if (!db) return nullptr;
    return std::make_shared<LocalCore>(std::move(db));
}

}  // namespace sdk::db::detail
