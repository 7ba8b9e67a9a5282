/*
 * Turns slash paths into checked calls on a shared database core. Moving to a child, parent or
 * root is plain string work that reports no error; the path is parsed only when a read, write or
 * listen is asked for, and a bad one comes back as a faulted task or an error event without
 * reaching the core. Written values go through treedb's checks first, and what the core delivers
 * is wrapped in a snapshot carrying the reference's path.
 */
#include "sdk/db/database_reference.h"

#include <boost/json.hpp>

#include "sdk/db/database_core.h"
#include "server/treedb/value_tree.h"

namespace sdk::db {

namespace {
// Checks a reference's path; nullopt with the reason when a key breaks the key rules.
std::optional<treedb::Path> checkedPath(const std::string& path, std::string* error) {
    return treedb::Path::parse(path, error);
}

template <class T>
engine::Task<T> invalid(const std::string& why) {
    return engine::Task<T>::fromError("Invalid path or value: " + why);
}
}  // namespace

DatabaseReference::DatabaseReference(std::shared_ptr<detail::DatabaseCore> db, std::string path)
    : db_(std::move(db)), path_(std::move(path)) {}

DatabaseReference DatabaseReference::child(std::string_view relativePath) const {
    std::string rel;
    // Normalise slashes here; key rules are checked when the reference is used.
    size_t i = 0;
    // Empty segments are skipped, so "/a//b/" becomes "a/b". At i == size the segment is empty and
    // i moves past the end, which ends the loop.
    while (i <= relativePath.size()) {
        size_t j = relativePath.find('/', i);
        if (j == std::string_view::npos) j = relativePath.size();
        if (j > i) {
            if (!rel.empty()) rel += '/';
            rel += relativePath.substr(i, j - i);
        }
        i = j + 1;
    }
    // With nothing left, as for "" or "/", the location stays the same rather than gaining a
    // trailing slash.
    if (rel.empty()) return *this;
    return DatabaseReference(db_, path_.empty() ? rel : path_ + "/" + rel);
}

// "a/b/c" gives "a/b"; a single key such as "a" has no slash and gives the root.
DatabaseReference DatabaseReference::parent() const {
    auto slash = path_.rfind('/');
    return DatabaseReference(db_,
                             slash == std::string::npos ? std::string() : path_.substr(0, slash));
}

DatabaseReference DatabaseReference::root() const { return DatabaseReference(db_, ""); }

std::string DatabaseReference::key() const {
    auto slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

engine::Task<DataSnapshot> DatabaseReference::getValueAsync() const {
    if (!db_) return engine::Task<DataSnapshot>::fromError("Database reference is not set");
    std::string why;
    if (!checkedPath(path_, &why)) return invalid<DataSnapshot>(why);
    // The continuation runs later, when this reference may be gone, so it captures copies. Its
    // copy of db also keeps the core alive until then.
    auto db = db_;
    auto path = path_;
    return db_->read(path_).then([db, path](const engine::Task<boost::json::value>& t) {
        if (!t.isCompleted()) throw std::runtime_error(t.isCanceled() ? "canceled" : t.error());
        return DataSnapshot(db, path, t.result());
    });
}

engine::Task<void> DatabaseReference::updateChildrenAsync(
    const std::map<std::string, boost::json::value>& values) const {
    if (!db_) return engine::Task<void>::fromError("Database reference is not set");
    std::string why;
    auto base = checkedPath(path_, &why);
    if (!base) return invalid<void>(why);
    boost::json::object body;
    for (auto& [k, v] : values) body[k] = v;
    // Keys are relative to base, so both are passed to the check. A refusal here faults the task
    // before the core sees any part of the update.
    if (!treedb::prepareUpdate(*base, body, &why)) return invalid<void>(why);
    return db_->write(detail::WriteKind::Update, path_, std::move(body));
}

// Makes the same checks as updateChildrenAsync and differs only in calling writeNow, which falls
// back to a plain write in a core that does not override it.
engine::Task<void> DatabaseReference::updateChildrenNowAsync(
    const std::map<std::string, boost::json::value>& values) const {
    if (!db_) return engine::Task<void>::fromError("Database reference is not set");
    std::string why;
    auto base = checkedPath(path_, &why);
    if (!base) return invalid<void>(why);
    boost::json::object body;
    for (auto& [k, v] : values) body[k] = v;
    if (!treedb::prepareUpdate(*base, body, &why)) return invalid<void>(why);
    return db_->writeNow(detail::WriteKind::Update, path_, std::move(body));
}

engine::Task<void> DatabaseReference::setValueAsync(boost::json::value value) const {
    if (!db_) return engine::Task<void>::fromError("Database reference is not set");
    std::string why;
    auto base = checkedPath(path_, &why);
    if (!base) return invalid<void>(why);
    // The check gets the depth of the location as well as the value, and its normalized result,
    // not the caller's value, is what is written.
    auto normal = treedb::normalized(value, base->depth(), &why);
    if (!normal) return invalid<void>(why);
    return db_->write(detail::WriteKind::Set, path_, std::move(*normal));
}

// The text is parsed before the reference is looked at, so bad JSON on an unset reference reports
// the JSON error. Passing ec makes the parser report a syntax error there instead of throwing.
engine::Task<void> DatabaseReference::setRawJsonValueAsync(std::string_view json) const {
    boost::system::error_code ec;
    auto value = boost::json::parse(json, ec);
    if (ec) return engine::Task<void>::fromError("Invalid JSON: " + ec.message());
    return setValueAsync(std::move(value));
}

engine::Task<void> DatabaseReference::removeValueAsync() const { return setValueAsync(nullptr); }

// An empty handle (id 0) means nothing was registered, and removing it does nothing. Without a
// database or handler that is the only sign; for a bad path the handler is also called once with
// the error.
ListenerHandle DatabaseReference::addValueChangedListener(ValueChangedHandler handler) const {
    if (!db_ || !handler) return {};
    std::string why;
    if (!checkedPath(path_, &why)) {
        // Reported like any cancelled listener, on the main thread.
        engine::Dispatcher::main().post([handler, db = db_, path = path_, why] {
            handler({DatabaseError{DatabaseErrorCode::InvalidRequest, "Invalid path: " + why},
                     DataSnapshot(db, path, nullptr)});
        });
        return {};
    }
    auto db = db_;
    auto path = path_;
    // The backend keeps this callback (and copies it on its threads): it must not keep the
    // database alive, or the last reference could end on one of the database's own threads.
    std::weak_ptr<detail::DatabaseCore> weak = db;
    uint64_t id =
        db_->listen(path_, [weak, path, handler](const std::optional<DatabaseError>& error,
                                                 const boost::json::value& v) {
            // Once the database is gone lock() gives null, so the snapshot then carries no
            // database but still has its path and value.
            handler({error, DataSnapshot(weak.lock(), path, v)});
        });
    return {id};
}

void DatabaseReference::removeValueChangedListener(ListenerHandle handle) const {
    if (!db_ || !handle.isValid()) return;
    db_->unlisten(handle.id);
}

}  // namespace sdk::db
