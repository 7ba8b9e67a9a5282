/*
 * Ties each device to the SHA-256 digest of its secret and limits how often it is admitted.
 * Opening loads the SQLite table into a map, so admission decides from memory and goes to the
 * database only to add a binding. It checks the form of the input, then the secret, then the token
 * bucket, and binds last. One mutex guards the map, the meters and the shared insert statement. A
 * binding enters the map only after SQLite has accepted it, so a failed write leaves the device
 * unbound in memory.
 */
#include "server/ranking/device_registry.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <unordered_map>

namespace ranking {

namespace {

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

// Plain ASCII ranges rather than isalnum, so the locale has no say. Dots and slashes are refused,
// which matters because a device identifier may become a file name.
bool idChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '-';
}

Digest digestOf(std::string_view secret) {
    Digest d{};
    SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), d.data());
    return d;
}

// A token bucket as of the moment `at`, in the seconds of now(). Tokens may be fractional, so
// short waits add up.
struct Meter {
    double tokens = 0;
    double at = 0;
};

}  // namespace

bool validDeviceId(std::string_view id) {
    if (id.empty() || id.size() > 64 || id.front() == '-' || id.front() == '_') return false;
    return std::all_of(id.begin(), id.end(), idChar);
}

bool validSecret(std::string_view secret) {
    return secret.size() >= 16 && secret.size() <= 128 &&
           std::all_of(secret.begin(), secret.end(), idChar);
}

struct DeviceRegistry::Impl {
    DeviceRegistryOptions options;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    mutable std::mutex mutex;
    // The table's bindings in memory; admit and bindAll must keep it in step with what they write.
    std::unordered_map<std::string, Digest> bound;
    // Never stored, so after a restart each device begins with a full burst.
    std::unordered_map<std::string, Meter> meters;

    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    ~Impl() {
        if (insert) sqlite3_finalize(insert);
        if (db) sqlite3_close(db);
    }

    std::string lastError() const { return db ? sqlite3_errmsg(db) : "no database"; }

    double now() const {
        if (options.clock) return options.clock();
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }

    // Takes one token from the device's bucket; false when it is empty.
    bool take(const std::string& device) {
        const double t = now();
        // Runs only when a new device would grow the map past its limit; devices already tracked
        // never trigger the sweep.
        if (meters.size() >= options.maxTracked && !meters.contains(device)) {
            // Drop the meters that have refilled: forgetting them changes no decision.
            std::erase_if(meters, [&](const auto& m) {
                // With the default options, a meter left at 30 tokens a second ago counts 30 + 1 *
                // 10 = 40, the same full burst a new meter would get.
                return m.second.tokens + (t - m.second.at) * options.perSecond >= options.burst;
            });
            // When too few meters had refilled, all are dropped to keep memory bounded, and each
            // device starts again from a full burst.
            if (meters.size() >= options.maxTracked) meters.clear();
        }
        auto [it, fresh] = meters.try_emplace(device, Meter{options.burst, t});
        Meter& m = it->second;
        // Refills for the time passed, capped at burst: at 10 per second, 0 tokens become 2.5
        // after 0.25 seconds, and taking one leaves 1.5. The max keeps a clock that steps back
        // from removing tokens. The refill and its time are saved even when the request is
        // refused, so no interval counts twice.
        m.tokens = std::min(options.burst, m.tokens + std::max(0.0, t - m.at) * options.perSecond);
        m.at = t;
        if (m.tokens < 1) return false;
        m.tokens -= 1;
        return true;
    }

    // The caller must hold the mutex, as the one prepared statement is shared. A device already in
    // the table also ends in SQLITE_DONE, because OR IGNORE leaves the old row alone.
    bool store(const std::string& device, const Digest& digest) {
        sqlite3_reset(insert);
        sqlite3_bind_text(insert, 1, device.data(), int(device.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, digest.data(), int(digest.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        return rc == SQLITE_DONE;
    }
};

std::shared_ptr<DeviceRegistry> DeviceRegistry::open(const DeviceRegistryOptions& options,
                                                     std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    if (sqlite3_open_v2(options.file.c_str(), &impl->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite normally hands back a connection even when opening fails; the message is read
        // from it before ~Impl closes it.
        if (error) *error = "cannot open " + options.file + ": " + impl->lastError();
        return nullptr;
    }
    // Waits up to five seconds for a lock held by another connection, since the file is shared
    // with the other stores.
    sqlite3_busy_timeout(impl->db, 5000);
    char* message = nullptr;
    // A binding survives a crash of the process at once; only a power cut in the next moments
    // could lose it, and then the device's next request binds the same secret again. So a
    // first request does not wait for the disk on the server's request thread.
    if (sqlite3_exec(impl->db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE IF NOT EXISTS device_secrets ("
                     " device TEXT PRIMARY KEY, secret_sha256 BLOB NOT NULL)",
                     nullptr, nullptr, &message) != SQLITE_OK) {
        if (error) *error = "device registry: " + std::string(message ? message : "?");
        sqlite3_free(message);
        return nullptr;
    }
    sqlite3_stmt* all = nullptr;
    if (sqlite3_prepare_v2(impl->db, "SELECT device, secret_sha256 FROM device_secrets", -1, &all,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(impl->db,
                           "INSERT OR IGNORE INTO device_secrets (device, secret_sha256) "
                           "VALUES (?1, ?2)",
                           -1, &impl->insert, nullptr) != SQLITE_OK) {
        if (error) *error = "device registry: " + impl->lastError();
        // Must come before the return, where ~Impl closes the connection; finalizing a null
        // statement does nothing.
        sqlite3_finalize(all);
        return nullptr;
    }
    while (sqlite3_step(all) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(all, 0));
        const void* blob = sqlite3_column_blob(all, 1);
        Digest d{};
        // Only a blob of exactly 32 bytes can be compared as a digest; other rows are not loaded.
        if (!text || !blob || sqlite3_column_bytes(all, 1) != int(d.size())) continue;
        std::copy_n(static_cast<const unsigned char*>(blob), d.size(), d.begin());
        impl->bound.emplace(text, d);
    }
    sqlite3_finalize(all);
    return std::shared_ptr<DeviceRegistry>(new DeviceRegistry(std::move(impl)));
}

DeviceRegistry::DeviceRegistry(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DeviceRegistry::~DeviceRegistry() = default;

DeviceRegistry::Verdict DeviceRegistry::admit(std::string_view deviceView,
                                              std::string_view secret) {
    if (!validDeviceId(deviceView)) return Verdict::BadRequest;
    if (!secret.empty() && !validSecret(secret)) return Verdict::BadRequest;
    const std::string device(deviceView);
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->bound.find(device);
    // Checked before the meter, so requests with a wrong or missing secret spend none of the real
    // device's tokens.
    if (it != impl_->bound.end()) {
        if (secret.empty()) return Verdict::Refused;
        const Digest d = digestOf(secret);
        // Takes the same time wherever the digests differ, so timing does not tell how much of
        // them matched.
        if (CRYPTO_memcmp(d.data(), it->second.data(), d.size()) != 0) return Verdict::Refused;
    }
    if (!impl_->take(device)) return Verdict::Limited;
    // `it` is still valid, as take() changes only the meters. An unbound device without a secret
    // is admitted and stays unbound.
    if (it == impl_->bound.end() && !secret.empty()) {
        const Digest d = digestOf(secret);
        if (!impl_->store(device, d)) return Verdict::Failed;
        impl_->bound.emplace(device, d);
    }
    return Verdict::Admitted;
}

bool DeviceRegistry::bindAll(
    const std::vector<std::pair<std::string, std::string>>& devicesAndSecrets) {
    // Held for the whole transaction: admit writes through the same connection, and its insert
    // would otherwise land inside this transaction and be lost in a rollback.
    std::lock_guard lock(impl_->mutex);
    if (sqlite3_exec(impl_->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    // Kept aside until the commit, so a rollback leaves nothing to undo in the map.
    std::vector<std::pair<std::string, Digest>> added;
    for (const auto& [device, secret] : devicesAndSecrets) {
        if (!validDeviceId(device) || !validSecret(secret) || impl_->bound.contains(device))
            continue;
        const Digest d = digestOf(secret);
        if (!impl_->store(device, d)) {
            sqlite3_exec(impl_->db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        added.emplace_back(device, d);
    }
    if (sqlite3_exec(impl_->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // A failed commit can leave the transaction open, and the next BEGIN would then fail.
        sqlite3_exec(impl_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    // If a device is listed twice, emplace keeps the first digest, just as OR IGNORE kept the
    // first row.
    for (auto& [device, d] : added) impl_->bound.emplace(device, d);
    return true;
}

bool DeviceRegistry::isBound(std::string_view device) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->bound.contains(std::string(device));
}

size_t DeviceRegistry::boundCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->bound.size();
}

const char* verdictText(DeviceRegistry::Verdict verdict) {
    switch (verdict) {
        case DeviceRegistry::Verdict::Admitted:
            return "admitted";
        case DeviceRegistry::Verdict::BadRequest:
            return "device must be 1 to 64 letters, digits, '_' or '-' and secret 16 to 128 of "
                   "them";
        case DeviceRegistry::Verdict::Refused:
            return "this device is registered with another secret";
        case DeviceRegistry::Verdict::Limited:
            return "too many requests from this device; try again shortly";
        case DeviceRegistry::Verdict::Failed:
            return "the device could not be registered; try again";
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn when a
    // new verdict is not handled.
    return "refused";
}

int verdictStatus(DeviceRegistry::Verdict verdict) {
    switch (verdict) {
        case DeviceRegistry::Verdict::Admitted:
            return 200;
        case DeviceRegistry::Verdict::BadRequest:
            return 400;
        case DeviceRegistry::Verdict::Refused:
            return 403;
        case DeviceRegistry::Verdict::Limited:
            return 429;
        case DeviceRegistry::Verdict::Failed:
            return 503;
    }
    return 400;
}

}  // namespace ranking
