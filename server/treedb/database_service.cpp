#include "server/treedb/database_service.h"

#include <dlfcn.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pthread.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "server/manual_clock.h"
#include "server/thread_snapshot.h"
#include "server/treedb/sorted_text.h"
#include "server/treedb/value_tree.h"

namespace treedb {

using httpsrv::Response;

struct DatabaseService::Caller {
    RuleAuth auth;
    int64_t expiresAt = 0;
};

struct DatabaseService::Stream {
    // What handing it an event reads comes first, beside the count that holds it.
    std::shared_ptr<httpsrv::Exchange> exchange;
    std::atomic<bool> ended{false};
    std::atomic<bool> indexed{false};  // in the read index (rules that read data)
    uint64_t id = 0;
    TreeDb::ListenerId listener = 0;
    Path path;
    RuleAuth auth;
};

// The stored paths each open stream's read rule read when last checked, and the streams by
// those paths. A rule's answer depends only on what it read, so a commit that changed none of
// a stream's paths (nor a node above or below one) leaves the stream's access as it was.
struct DatabaseService::ReadIndex {
    std::map<Path, std::unordered_set<uint64_t>> readers;
    std::unordered_map<uint64_t, std::vector<Path>> readsOf;

    void set(uint64_t id, std::vector<Path> reads) {
        drop(id);
        std::sort(reads.begin(), reads.end());
        reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
        for (auto& p : reads) readers[p].insert(id);
        readsOf.emplace(id, std::move(reads));
    }
    void drop(uint64_t id) {
        auto it = readsOf.find(id);
        if (it == readsOf.end()) return;
        for (auto& p : it->second) {
            auto r = readers.find(p);
            if (r == readers.end()) continue;
            r->second.erase(id);
            if (r->second.empty()) readers.erase(r);
        }
        readsOf.erase(it);
    }
    // Adds the streams that read `changed`, a node above it or one below it.
    void readersOf(const Path& changed, std::unordered_set<uint64_t>& out) const {
        Path above;
        for (size_t i = 0; i < changed.depth(); ++i) {
            if (auto r = readers.find(above); r != readers.end())
                out.insert(r->second.begin(), r->second.end());
            above = above.child(changed.keys()[i]);
        }
        // The path itself and everything below it sort together, right from it.
        for (auto it = readers.lower_bound(changed);
             it != readers.end() && changed.isPrefixOf(it->first); ++it)
            out.insert(it->second.begin(), it->second.end());
    }
};

namespace {
// Hands memory the process freed back to the system, with whichever allocator serves it:
// jemalloc (when the program is linked with it) purges its arenas, glibc's malloc trims its heaps.
void returnFreedMemory() {
    using Mallctl = int (*)(const char*, void*, size_t*, void*, size_t);
    static const auto mallctl = reinterpret_cast<Mallctl>(::dlsym(RTLD_DEFAULT, "mallctl"));
    if (mallctl) {
        mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);  // 4096: every arena
        return;
    }
    malloc_trim(0);
}

int64_t steadyMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Keys of the form hosted databases give pushed children: 8 characters of time, then
// 12 random ones, so they sort in the order they were made.
std::string pushKey() {
    static const char* chars = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    static std::mutex m;
    static int64_t lastTime = 0;
    static unsigned char lastRandom[12];
    std::lock_guard lock(m);
    int64_t t = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    bool same = t == lastTime;
    lastTime = t;
    char out[21];
    for (int i = 7; i >= 0; --i) {
        out[i] = chars[t % 64];
        t /= 64;
    }
    if (!same) {
        RAND_bytes(lastRandom, sizeof lastRandom);
        for (auto& c : lastRandom) c %= 64;
    } else {
        int i = 11;
        while (i >= 0 && lastRandom[i] == 63) lastRandom[i--] = 0;
        if (i >= 0) ++lastRandom[i];
    }
    for (int i = 0; i < 12; ++i) out[8 + i] = chars[lastRandom[i]];
    out[20] = 0;
    return out;
}

std::string sseEvent(std::string_view name, std::string_view data, uint64_t id) {
    std::string s = "event: ";
    s += name;
    if (id) {
        s += "\nid: ";
        s += std::to_string(id);
    }
    s += "\ndata: ";
    s += data;
    s += "\n\n";
    return s;
}

std::string eventText(const Event& e, uint64_t offset) {
    std::string body = "{\"path\":" + json::serialize(json::string_view(e.path.str())) +
                       ",\"data\":" + serializeSorted(e.data) + "}";
    return sseEvent(e.type == Event::Type::Put ? "put" : "patch", body, e.seq + offset);
}

void armKeepAlive(std::weak_ptr<DatabaseService::Stream> weak, double period);

Response denied(const RuleAuth& auth) {
    if (!auth.signedIn) return Response::error(401, "Permission denied: sign in first");
    return Response::error(403, "Permission denied");
}

}  // namespace

// Listeners of one path get one and the same event object for a write: its text is made once
// and its bytes are shared by every stream that writes them.
// Only such shared events are remembered, by their share number: an object's address or its
// write number alone could name a different event (a first value made on the stack for another
// path at the same write number), whose text would then go to the wrong listener.
// Each delivering thread keeps its own copy of the text: threads that deliver one event to
// their shares of its listeners in parallel neither wait for each other nor share one count.
struct DatabaseService::EventTextCache {
    explicit EventTextCache(uint64_t o) : offset(o) {}
    const uint64_t offset;                            // added to write numbers in event ids
    const uint64_t number = nextNumber.fetch_add(1);  // tells caches apart on a thread
    static inline std::atomic<uint64_t> nextNumber{1};
    std::shared_ptr<const std::string> textOf(const Event& e) const {
        if (e.shareId == 0) return std::make_shared<const std::string>(eventText(e, offset));
        struct Last {
            uint64_t cache = 0, shareId = 0;
            std::shared_ptr<const std::string> text;
        };
        thread_local Last last;
        if (last.cache != number || last.shareId != e.shareId) {
            last.text = std::make_shared<const std::string>(eventText(e, offset));
            last.cache = number;
            last.shareId = e.shareId;
        }
        return last.text;
    }
};

namespace {
int writeStatus(const WriteOutcome& o) {
    switch (o.error) {
        case WriteError::None:
            return 200;
        case WriteError::BadRequest:
            return 400;
        case WriteError::Conflict:
            return 422;
        case WriteError::OverBudget:
            return 413;
        case WriteError::Full:
            return 507;
        default:
            return 503;
    }
}

// Scalars in v, counting no further than `limit`.
size_t countLeaves(const json::value& v, size_t limit) {
    if (!v.is_object() && !v.is_array()) return v.is_null() ? 0 : 1;
    size_t n = 0;
    auto add = [&](const json::value& child) {
        if (n < limit) n += countLeaves(child, limit - n);
    };
    if (v.is_object())
        for (auto& kv : v.get_object()) add(kv.value());
    else
        for (auto& e : v.get_array()) add(e);
    return n;
}

// What identifies a write for its idempotency key: method, path and the body in normal form.
std::string requestDigest(std::string_view method, const Path& path, std::string_view body) {
    // Looked up once: a lookup by name on each call costs more than the digest. The context is
    // kept by each thread, so a digest allocates nothing.
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    struct Context {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        ~Context() { EVP_MD_CTX_free(ctx); }
    };
    thread_local Context context;
    EVP_MD_CTX* ctx = context.ctx;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // The path as its storage key ("a/b"), key by key.
    bool ok = ctx && EVP_DigestInit_ex(ctx, fetched ? fetched : EVP_sha256(), nullptr) &&
              EVP_DigestUpdate(ctx, method.data(), method.size()) && EVP_DigestUpdate(ctx, "\n", 1);
    for (size_t i = 0; ok && i < path.depth(); ++i) {
        auto& k = path.keys()[i];
        ok = (i == 0 || EVP_DigestUpdate(ctx, "/", 1)) && EVP_DigestUpdate(ctx, k.data(), k.size());
    }
    if (!ok || !EVP_DigestUpdate(ctx, "\n", 1) ||
        !EVP_DigestUpdate(ctx, body.data(), body.size()) || !EVP_DigestFinal_ex(ctx, out, &len))
        throw std::runtime_error("SHA-256 digest failed");
    return std::string(reinterpret_cast<char*>(out), std::min<unsigned>(len, 16));
}

// json::parse() of a request's body, by a parser each thread keeps: its working room stays
// from one small body to the next (a large one gets a parser of its own, so no thread keeps
// the room a large one took).
json::value parseBody(std::string_view text, boost::system::error_code& ec) {
    if (text.size() > 16 * 1024) return json::parse(text, ec);
    thread_local json::parser parser;
    parser.reset();
    parser.write(text.data(), text.size(), ec);
    if (ec) return nullptr;
    return parser.release();
}

// The id token a request carries: its bearer token, or the `auth` query parameter.
std::string_view tokenOf(const httpsrv::Request& request) {
    std::string_view token = request.bearerTokenView();
    if (token.empty())
        if (auto it = request.query.find("auth"); it != request.query.end()) token = it->second;
    return token;
}

// Answers a read with the value once it is on disk; a value whose commit failed was never
// stored, so the read is made again (the tree no longer holds it).
Response tooMuchToRead(size_t limit) {
    return Response::error(413, "Too much data to read at once (more than " +
                                    std::to_string(limit) + " values): read a deeper path");
}

void replyCommitted(TreeDb& db, const Path& path, std::shared_ptr<httpsrv::Exchange> exchange,
                    int attemptsLeft, size_t maxValues) {
    auto result = db.read(path, maxValues);
    if (result.tooLarge) return exchange->reply(tooMuchToRead(maxValues));
    db.afterCommit(
        result.seq, result.failedCommits,
        [&db, path, exchange, attemptsLeft, maxValues,
         text = serializeSorted(result.value)](bool committed) mutable {
            if (committed)
                return exchange->reply(Response{200, std::move(text), "application/json", {}});
            if (attemptsLeft <= 1)
                return exchange->reply(Response::error(503, "storage failure: try again later"));
            replyCommitted(db, path, std::move(exchange), attemptsLeft - 1, maxValues);
        });
}
}  // namespace

namespace {
void armKeepAlive(std::weak_ptr<DatabaseService::Stream> weak, double period) {
    auto st = weak.lock();
    if (!st || st->ended) return;
    st->exchange->schedule(period, [weak, period] {
        auto st = weak.lock();
        if (!st || st->ended) return;
        st->exchange->send(sseEvent("keep-alive", "null", 0));
        armKeepAlive(weak, period);
    });
}
}  // namespace

DatabaseService::DatabaseService(TreeDb& db, TokenVerifier verifier, Rules rules,
                                 DatabaseServiceOptions options)
    : db_(db),
      verifier_(std::move(verifier)),
      options_(options),
      rules_(std::make_shared<const Rules>(std::move(rules))),
      rulesVersion_(server::nextSnapshotVersion()),
      eventTextCache_(std::make_shared<EventTextCache>(db.publicSeqOffset())),
      readIndex_(std::make_unique<ReadIndex>()) {
    recheckThread_ = std::thread([this] { recheckLoop(); });
    db_.setCommitObserver([this](uint64_t, const std::vector<Path>& changed) {
        if (!this->rules()->dependsOnData()) return;
        {
            std::lock_guard lock(recheckMutex_);
            recheckDue_ = true;
            // Past this many paths waiting, checking everyone is cheaper than finding them.
            if (recheckAll_ || changedSinceRecheck_.size() + changed.size() > 65536) {
                recheckAll_ = true;
                changedSinceRecheck_.clear();
            } else {
                changedSinceRecheck_.insert(changedSinceRecheck_.end(), changed.begin(),
                                            changed.end());
            }
        }
        recheckWake_.notify_one();
    });
}

DatabaseService::~DatabaseService() {
    db_.setCommitObserver(nullptr);
    {
        std::lock_guard lock(recheckMutex_);
        stopping_ = true;
    }
    recheckWake_.notify_all();
    recheckThread_.join();
    closeStreams();
}

std::shared_ptr<const Rules> DatabaseService::rules() const {
    std::lock_guard lock(rulesMutex_);
    return rules_;
}

const std::shared_ptr<const Rules>& DatabaseService::currentRules() const {
    return server::threadSnapshot<Rules>(rulesVersion_, [this] { return rules(); });
}

void DatabaseService::setRules(Rules rules) {
    {
        std::lock_guard lock(rulesMutex_);
        rules_ = std::make_shared<const Rules>(std::move(rules));
        rulesVersion_.store(server::nextSnapshotVersion(), std::memory_order_release);
    }
    recheck(true, {}, {}, {});
}

void DatabaseService::install(httpsrv::Router& router) {
    router.add("*", "*.json",
               [this](const httpsrv::Request& r, std::shared_ptr<httpsrv::Exchange> x) {
                   handle(r, std::move(x));
               });
}

void DatabaseService::handle(const httpsrv::Request& request,
                             std::shared_ptr<httpsrv::Exchange> exchange) {
    auto reply = [&](Response r) { exchange->reply(std::move(r)); };
    // The path: everything before ".json".
    std::string_view raw = std::string_view(request.path).substr(0, request.path.size() - 5);
    std::string why;
    auto path = Path::parse(raw, &why);
    if (!path) return reply(Response::error(400, "Invalid path: " + why));

    // The caller: a valid id token, or nobody.
    Caller caller;
    std::string_view token = tokenOf(request);
    if (!token.empty()) {
        auto claims = verifier_ ? verifier_(token, &why) : std::nullopt;
        if (!claims) return reply(Response::error(401, "Invalid id token: " + why));
        caller.auth = {true, std::move(claims->uid)};
        caller.expiresAt = claims->expiresAt;
    }
    const auto& rules = currentRules();
    RuleData data = [this](const Path& p) { return db_.read(p).value; };
    const std::string_view method = request.method;  // compared by length first

    if (method == "GET") {
        if (!rules->canRead(*path, caller.auth, data)) return reply(denied(caller.auth));
        if (auto* accept = request.headers.find("accept");
            accept && accept->find("text/event-stream") != std::string::npos)
            return stream(request, *path, caller, std::move(exchange));
        // Answer only with what is on disk: wait for the commit of what we read.
        replyCommitted(db_, *path, std::move(exchange), 3, options_.maxReadValues);
        return;
    }

    WriteRequest write;
    std::string echo;
    std::string canonicalBody;  // the body in normal form, for the request's digest
    const std::string* digestBody = &canonicalBody;
    bool validatedEarly = false;  // the write's own values passed the .validate rules
    // The request's path, for its digest: handed to the write where it is the written one.
    const Path* requestPath = &*path;
    if (method == "DELETE") {
        if (!rules->canWrite(*path, caller.auth, data)) return reply(denied(caller.auth));
        write.kind = WriteRequest::Kind::Remove;
        write.path = std::move(*path);
        requestPath = &write.path;
        echo = "null";
    } else if (method == "PUT" || method == "POST" || method == "PATCH") {
        boost::system::error_code ec;
        auto body = parseBody(request.body, ec);
        if (ec)
            return reply(Response::error(400, "Invalid JSON in the request body: " + ec.message()));
        if (method == "PATCH") {
            if (!body.is_object())
                return reply(
                    Response::error(400, "An update needs a JSON object of paths to values"));
            auto entries = prepareUpdate(*path, body.get_object(), &why);
            if (!entries) return reply(Response::error(400, "Invalid update: " + why));
            if (!rules->canWriteAll(*path, *entries, caller.auth, data))
                return reply(denied(caller.auth));
            if (rules->validates())
                validatedEarly = rules->passesOnWrittenValues(*path, *entries, caller.auth);
            // The answer is the body in normal form: mostly the body as it came.
            echo = sortedTextOf(request.body, body);
            digestBody = &echo;
            // The write takes the keys as they were split and checked here.
            write.kind = WriteRequest::Kind::Update;
            write.path = std::move(*path);
            requestPath = &write.path;
            write.entries = std::move(entries);
        } else {
            Path at;
            if (method == "POST") {
                std::string key = pushKey();
                at = path->child(key);
                echo = json::serialize(json::object{{"name", key}});
            } else {
                at = std::move(*path);
            }
            auto normal = normalized(body, at.depth(), &why);
            if (!normal) return reply(Response::error(400, "Invalid value: " + why));
            if (!rules->canWrite(at, caller.auth, data)) return reply(denied(caller.auth));
            if (rules->validates())
                validatedEarly = rules->passesOnWrittenValues(at, *normal, caller.auth);
            canonicalBody = sortedTextOf(request.body, *normal);
            if (method == "PUT") echo = canonicalBody;
            write.kind = WriteRequest::Kind::Set;
            write.path = std::move(at);
            if (method == "PUT") requestPath = &write.path;
            write.value = std::move(*normal);
            write.valueNormalized = true;
            // A replay of a POST names the child the first attempt made.
            if (method == "POST") write.answer = echo;
        }
    } else {
        return reply(Response::error(405, "Method not allowed"));
    }

    if (method != "DELETE") {
        size_t values = 0, limit = options_.maxWriteValues;
        if (write.kind == WriteRequest::Kind::Update)
            for (auto& e : *write.entries) values += countLeaves(e.value, limit + 1 - values);
        else
            values = countLeaves(write.value, limit + 1);
        if (values > limit)
            return reply(Response::error(
                413, "Too many values in one write (at most " + std::to_string(limit) + ")"));
    }

    static const std::string noKey;
    auto* given = request.headers.find("idempotency-key");
    const std::string& key = given ? *given : noKey;
    if (!key.empty()) {
        if (key.size() > 200)
            return reply(Response::error(400, "Idempotency-Key longer than 200 characters"));
        if (std::any_of(key.begin(), key.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            return reply(Response::error(400, "Idempotency-Key contains a control character"));
        // Keys are per caller, so one player cannot collide with another's. The caller's key
        // comes first: keys that grow with time (as the game's client makes them) then land
        // next to each other on disk.
        std::string_view owner = caller.auth.signedIn ? std::string_view(caller.auth.uid) : "-";
        write.idempotencyKey.reserve(key.size() + 1 + owner.size());
        write.idempotencyKey.append(key).append("\n").append(owner);
        // The same key with another method, path or body is another request: refused.
        write.requestDigest = requestDigest(method, *requestPath, *digestBody);
    }
    // The .validate rules see the tree as the write will leave it, under the tree's lock,
    // unless its values alone already passed them (a refusal is always decided there, after
    // the checks of the idempotency key, as before).
    if (rules->validates() && !validatedEarly)
        write.validate = [rules, auth = caller.auth](const WriteView& view) {
            return rules->validate(view, auth);
        };
    uint64_t offset = db_.publicSeqOffset();
    db_.write(std::move(write),
              [exchange, echo = std::move(echo), offset](const WriteOutcome& o) mutable {
                  if (!o.ok()) return exchange->reply(Response::error(writeStatus(o), o.message));
                  // Called once: the echo is handed on.
                  Response r{200,
                             o.replayed && !o.answer.empty() ? o.answer : std::move(echo),
                             "application/json",
                             {}};
                  // Lets a client tell whether an event stream has already shown it this write.
                  r.headers.emplace_back("X-Write-Seq", std::to_string(o.seq + offset));
                  if (o.replayed) r.headers.emplace_back("Idempotent-Replayed", "true");
                  exchange->reply(std::move(r));
              });
}

void DatabaseService::stream(const httpsrv::Request& request, const Path& path,
                             const Caller& caller, std::shared_ptr<httpsrv::Exchange> exchange) {
    // The first event copies the value under the tree's lock, as a read does.
    if (size_t limit = options_.maxReadValues; limit && db_.valueCount(path, limit + 1) > limit)
        return exchange->reply(tooMuchToRead(limit));
    auto s = std::make_shared<Stream>();
    s->path = path;
    s->auth = caller.auth;
    s->exchange = exchange;
    if (caller.auth.signedIn) {
        std::lock_guard lock(streamsMutex_);
        auto& open = streamsByUser_[caller.auth.uid];
        if (open >= options_.maxStreamsPerUser)
            return exchange->reply(Response::error(
                429, "Too many open event streams (at most " +
                         std::to_string(options_.maxStreamsPerUser) + " per user)"));
        ++open;
    }
    exchange->beginStream(200,
                          {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}});

    std::optional<uint64_t> lastSeen =
        parseEventId(request.header("last-event-id"), db_.publicSeqOffset());
    std::weak_ptr<Stream> weak = s;
    auto onEvent = [weak, cache = eventTextCache_](const Event& e) {
        auto st = weak.lock();
        if (!st || st->ended) return;
        st->exchange->sendShared(cache->textOf(e));
    };
    // The listener is set before the stream is listed: whoever finds the stream listed
    // (a disable, a rules re-check, the stop) may end it and let the listener go.
    bool resumed = false;
    s->listener =
        lastSeen ? db_.listen(path, onEvent, *lastSeen, &resumed) : db_.listen(path, onEvent);
    {
        std::lock_guard lock(streamsMutex_);
        s->id = nextStream_++;
        streams_[s->id] = s;
    }
    // A disable answered while the stream was being opened may have looked for the user's
    // streams before this one was listed: the token is checked once more now that it is.
    if (caller.auth.signedIn && verifier_) {
        std::string why;
        if (!verifier_(tokenOf(request), &why)) endRevoked(*s);
    }
    if (rules()->dependsOnData()) {
        // Checked again with what its rule reads noted, so later commits find it; a commit
        // between the check above and now is caught this way too.
        {
            std::lock_guard lock(recheckMutex_);
            freshStreams_.push_back(s->id);
            recheckDue_ = true;
        }
        recheckWake_.notify_one();
    }
    spdlog::debug("stream {} opened on {} for {}{}", s->id, path.str(),
                  caller.auth.signedIn ? caller.auth.uid : "-", resumed ? " (resumed)" : "");

    exchange->onClosed([this, weak] {
        auto st = weak.lock();
        if (!st) return;
        st->ended = true;
        {
            // The user's room is made before the listener goes, so a database that no longer
            // counts the listener has already made room for a new stream.
            std::lock_guard lock(streamsMutex_);
            streams_.erase(st->id);
            if (st->auth.signedIn) {
                auto it = streamsByUser_.find(st->auth.uid);
                if (it != streamsByUser_.end() && --it->second == 0) streamsByUser_.erase(it);
            }
        }
        db_.unlisten(st->listener);
        if (st->indexed) {
            bool many = false;
            {
                std::lock_guard lock(recheckMutex_);
                closedStreams_.push_back(st->id);
                if ((many = closedStreams_.size() >= 4096)) recheckDue_ = true;
            }
            if (many) recheckWake_.notify_one();
        }
        // A closed stream's backlog is freed with its connection: the memory is handed back
        // once closes pause (see recheckLoop).
        trimDueSinceMs_ = steadyMillis();
    });
    // Keep-alives tell both ends the connection is still there.
    armKeepAlive(weak, options_.keepAliveSeconds);
    // The stream lives no longer than the token that opened it.
    if (caller.auth.signedIn) {
        auto revoke = [weak] {
            auto st = weak.lock();
            if (!st || st->ended.exchange(true)) return;
            st->exchange->send(sseEvent("auth_revoked", "\"credential is no longer valid\"", 0));
            st->exchange->end();
        };
        if (options_.clock) {
            options_.clock->runAfter(caller.expiresAt, std::move(revoke));
        } else {
            double left = std::max<int64_t>(0, caller.expiresAt - nowSeconds()) + 0.5;
            exchange->schedule(left, std::move(revoke));
        }
    }
}

void DatabaseService::recheck(bool all, const std::vector<Path>& changed,
                              const std::vector<uint64_t>& fresh,
                              const std::vector<uint64_t>& closed) {
    std::lock_guard run(recheckRun_);
    auto& index = *readIndex_;
    for (auto id : closed) index.drop(id);
    std::vector<std::shared_ptr<Stream>> due;
    {
        std::lock_guard lock(streamsMutex_);
        if (all) {
            for (auto& [id, s] : streams_) due.push_back(s);
        } else {
            std::unordered_set<uint64_t> ids(fresh.begin(), fresh.end());
            for (auto& c : changed) index.readersOf(c, ids);
            for (auto id : ids) {
                auto it = streams_.find(id);
                if (it == streams_.end())
                    index.drop(id);
                else
                    due.push_back(it->second);
            }
        }
    }
    auto rules = this->rules();
    for (auto& s : due) {
        if (s->ended) {
            index.drop(s->id);
            continue;
        }
        std::vector<Path> reads;
        RuleData data = [this, &reads](const Path& p) {
            reads.push_back(p);
            return db_.read(p).value;
        };
        if (rules->canRead(s->path, s->auth, data)) {
            index.set(s->id, std::move(reads));
            s->indexed = true;
            // A stream that closed meanwhile may not have seen itself indexed.
            if (s->ended) index.drop(s->id);
            continue;
        }
        index.drop(s->id);
        if (s->ended.exchange(true)) continue;
        db_.unlisten(s->listener);
        s->exchange->send(sseEvent("cancel", "\"Permission denied\"", 0));
        s->exchange->end();
    }
}

void DatabaseService::recheckLoop() {
    pthread_setname_np(pthread_self(), "treedb-recheck");
    for (;;) {
        bool all = false;
        std::vector<Path> changed;
        std::vector<uint64_t> fresh, closed;
        {
            std::unique_lock lock(recheckMutex_);
            recheckWake_.wait_for(lock, std::chrono::seconds(1),
                                  [&] { return stopping_ || recheckDue_; });
            if (stopping_) return;
            if (!recheckDue_) {
                lock.unlock();
                // A second after the last of a burst of closes: one trim for them all, when
                // their connections have let go of their backlogs.
                int64_t since = trimDueSinceMs_.load();
                if (since != 0 && steadyMillis() - since >= 1000 &&
                    trimDueSinceMs_.compare_exchange_strong(since, 0))
                    returnFreedMemory();
                continue;
            }
            recheckDue_ = false;
            all = std::exchange(recheckAll_, false);
            changed.swap(changedSinceRecheck_);
            fresh.swap(freshStreams_);
            closed.swap(closedStreams_);
        }
        recheck(all, changed, fresh, closed);
    }
}

void DatabaseService::revokeUser(const std::string& uid) {
    std::vector<std::shared_ptr<Stream>> theirs;
    {
        std::lock_guard lock(streamsMutex_);
        for (auto& [id, s] : streams_)
            if (s->auth.signedIn && s->auth.uid == uid) theirs.push_back(s);
    }
    for (auto& s : theirs) endRevoked(*s);
}

void DatabaseService::endRevoked(Stream& s) {
    if (s.ended.exchange(true)) return;
    db_.unlisten(s.listener);
    s.exchange->send(sseEvent("auth_revoked", "\"credential is no longer valid\"", 0));
    s.exchange->end();
}

void DatabaseService::closeStreams() {
    std::vector<std::shared_ptr<Stream>> open;
    {
        std::lock_guard lock(streamsMutex_);
        for (auto& [id, s] : streams_) open.push_back(s);
        streams_.clear();
    }
    for (auto& s : open) {
        if (s->ended.exchange(true)) continue;
        db_.unlisten(s->listener);
        s->exchange->end();
    }
}

}  // namespace treedb
