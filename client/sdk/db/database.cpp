/*
 * Creates database clients and manages the process-wide default one. makeCore picks the remote or
 * the local backend from the options, and Database forwards its calls to that core. The default
 * instance and its token source sit behind one mutex; the source is stored separately so that it
 * outlasts a replaced instance.
 */
#include "sdk/db/database.h"

#include <mutex>

#include "engine/core/log.h"
#include "sdk/db/database_core.h"

namespace sdk::db {

namespace detail {
std::shared_ptr<DatabaseCore> makeRemoteCore(const DatabaseOptions& options,
                                             std::shared_ptr<TokenSource> tokens);
}

namespace {
struct Defaults {
    std::mutex mutex;
    std::unique_ptr<Database> instance;
    std::shared_ptr<TokenSource> tokens;
};
Defaults& defaults() {
    static Defaults d;
    return d;
}

// A non-empty url selects the remote backend, and localFile is then ignored. A local file that
// cannot be opened is logged and replaced by a database in memory, so the game runs on but that
// data is not written to the file.
std::shared_ptr<detail::DatabaseCore> makeCore(const DatabaseOptions& options,
                                               std::shared_ptr<TokenSource> tokens) {
    if (!options.url.empty()) return detail::makeRemoteCore(options, std::move(tokens));
    std::string error;
    auto core = detail::makeLocalCore(options.localFile, &error);
    if (core) return core;
    engine::logError("database file " + options.localFile + " cannot be opened (" + error +
                     "); using a database in memory");
    return detail::makeLocalCore("", &error);
}
}  // namespace

Database::Database(std::shared_ptr<detail::DatabaseCore> core) : core_(std::move(core)) {}

Database::~Database() {
    // References share ownership of the core and can outlive this object, so it is shut down
    // explicitly instead of waiting for the last one to go.
    if (core_) core_->shutdown();
}

Database& Database::defaultInstance() {
    auto& d = defaults();
    std::lock_guard lock(d.mutex);
    if (!d.instance) d.instance = std::make_unique<Database>(makeCore({}, d.tokens));
    return *d.instance;
}

void Database::configureDefault(const DatabaseOptions& options) {
    auto& d = defaults();
    // Declared outside the locked block so the old database is destroyed after the mutex is
    // released. Its shutdown then does not hold up, or deadlock with, code that calls
    // defaultInstance.
    std::unique_ptr<Database> old;
    {
        std::lock_guard lock(d.mutex);
        old = std::move(d.instance);
        d.instance = std::make_unique<Database>(makeCore(options, d.tokens));
    }
}

void Database::setDefaultTokenSource(std::shared_ptr<TokenSource> source) {
    auto& d = defaults();
    std::lock_guard lock(d.mutex);
    // Stored for later instances and also handed to the current one, which took its source when it
    // was made.
    d.tokens = source;
    if (d.instance) d.instance->setTokenSource(source);
}

std::shared_ptr<Database> Database::open(const DatabaseOptions& options,
                                         std::shared_ptr<TokenSource> tokens) {
    // Uses only the tokens passed in; the default token source does not apply here.
    return std::make_shared<Database>(makeCore(options, std::move(tokens)));
}

DatabaseReference Database::rootReference() const { return DatabaseReference(core_, ""); }

DatabaseReference Database::getReference(std::string_view path) const {
    return rootReference().child(path);
}

void Database::goOffline() { core_->goOffline(); }
void Database::goOnline() { core_->goOnline(); }
bool Database::isConnected() const { return core_->isConnected(); }
size_t Database::pendingWriteCount() const { return core_->pendingWriteCount(); }
void Database::setTokenSource(std::shared_ptr<TokenSource> source) {
    core_->setTokenSource(std::move(source));
}

}  // namespace sdk::db
