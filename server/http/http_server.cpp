#include "server/http/http_server.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

namespace httpsrv {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
// Lets exchanges held elsewhere outlive the server safely: once the server stops,
// their calls do nothing.
struct Lifetime {
    std::shared_mutex mutex;
    bool running = true;
};

const char* reasonText(int status) {
    return http::obsolete_reason(static_cast<http::status>(status)).data();
}

// A warning that can repeat very fast (a flood of connections) is written at most once per
// 10 seconds, with the number of repeats left out.
class ThrottledWarning {
  public:
    void warn(const std::string& text) {
        std::lock_guard lock(mutex_);
        auto now = std::chrono::steady_clock::now();
        if (written_ && now - last_ < std::chrono::seconds(10)) {
            ++suppressed_;
            return;
        }
        if (suppressed_)
            spdlog::warn("{} (and {} more like it)", text, suppressed_);
        else
            spdlog::warn("{}", text);
        written_ = true;
        last_ = now;
        suppressed_ = 0;
    }

  private:
    std::mutex mutex_;
    bool written_ = false;
    std::chrono::steady_clock::time_point last_;
    size_t suppressed_ = 0;
};

// Who is connected: counts in all and per address. Shared with sessions, which may outlive
// the server object by a little.
struct ConnectionBook {
    std::mutex mutex;
    size_t open = 0;
    std::unordered_map<std::string, size_t> perAddress;
    std::unordered_map<std::string, size_t> bodyBytesPerAddress;  // of bodyBytes, under mutex
    std::atomic<size_t> bodyBytes{0};       // request bodies held over all connections
    std::atomic<size_t> smallBodyBytes{0};  // small bodies' room, outside bodyBytes
    std::atomic<size_t> streamBytes{0};     // streams' backlogs over all connections

    // Counts `n` more bytes of request bodies unless that takes them past `cap` in all, or,
    // for an address that is capped (`perCap` > 0), past `perCap` from that address.
    bool chargeBody(const std::string& address, size_t n, size_t cap, size_t perCap) {
        if (bodyBytes.fetch_add(n) + n > cap) {
            bodyBytes.fetch_sub(n);
            return false;
        }
        if (perCap == 0) return true;
        std::lock_guard lock(mutex);
        auto& held = bodyBytesPerAddress[address];
        if (held + n <= perCap) {
            held += n;
            return true;
        }
        if (held == 0) bodyBytesPerAddress.erase(address);
        bodyBytes.fetch_sub(n);
        return false;
    }
    // Counts `n` more bytes of small bodies unless that takes them past `cap`.
    bool chargeSmallBody(size_t n, size_t cap) {
        if (smallBodyBytes.fetch_add(n) + n <= cap) return true;
        smallBodyBytes.fetch_sub(n);
        return false;
    }
    // Gives back `n` bytes chargeBody() counted with the same address and perCap.
    void releaseBody(const std::string& address, size_t n, size_t perCap) {
        if (n == 0) return;
        bodyBytes.fetch_sub(n);
        if (perCap == 0) return;
        std::lock_guard lock(mutex);
        auto it = bodyBytesPerAddress.find(address);
        if (it != bodyBytesPerAddress.end() && (it->second -= n) == 0)
            bodyBytesPerAddress.erase(it);
    }

    // Admits a connection from `address` within the caps; false when it is over one.
    bool admit(const std::string& address, bool loopback, size_t cap, size_t perCap) {
        std::lock_guard lock(mutex);
        if (open >= cap) return false;
        if (!loopback && perCap > 0) {
            auto& n = perAddress[address];
            if (n >= perCap) return false;
            ++n;
        }
        ++open;
        return true;
    }
    void release(const std::string& address, bool loopback) {
        std::lock_guard lock(mutex);
        --open;
        if (loopback) return;
        auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    }
};

// The connections the descriptor limit allows: raised to the hard limit, less a reserve
// for files, the database and the spare descriptor.
size_t descriptorCap() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1000;
    if (lim.rlim_cur < lim.rlim_max) {
        rlimit raised = lim;
        raised.rlim_cur = lim.rlim_max == RLIM_INFINITY ? 1 << 20 : lim.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
    }
    size_t n = lim.rlim_cur == RLIM_INFINITY ? 1 << 20 : static_cast<size_t>(lim.rlim_cur);
    return n > 256 ? n - 128 : n / 2;
}

// One network thread per core this process may run on (taskset, cgroup cpusets), or as set.
// Each holds three descriptors of its own: under a small descriptor limit, a sixteenth of it
// goes to them at most, so connections keep the rest.
int networkThreadsFor(int setting) {
    if (setting > 0) return setting;
    int cores = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        cores = CPU_COUNT(&set);
    else
        cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_max != RLIM_INFINITY)
        cores = std::min<rlim_t>(cores, std::max<rlim_t>(1, lim.rlim_max / 16));
    return cores;
}
}  // namespace

namespace {
// Parses one request straight into a Request: the method, target, fields (names in lower case,
// a field given again keeps its last value) and body. The header map's entries and the strings'
// room are kept from one request of a connection to the next, so a keep-alive connection
// sending the same fields allocates nothing for them.
class RequestParser : public http::basic_parser<true> {
  public:
    // `charge`: asked for room for each chunk of a body of no stated length before it is held
    // (a stated length is counted by the connection as the header ends); false refuses it.
    RequestParser(Request& request, std::string& scratch, std::function<bool(size_t)> charge)
        : request_(request), name_(scratch), charge_(std::move(charge)) {}
    bool expectsContinue() const { return expectsContinue_; }
    // The body was refused for want of room in all connections' budget (not for its size).
    bool overBudget() const { return overBudget_; }
    void refuseOverBudget() { overBudget_ = true; }

  private:
    void on_request_impl(http::verb, beast::string_view method, beast::string_view target, int,
                         beast::error_code&) override {
        request_.method.assign(method.data(), method.size());
        request_.target.assign(target.data(), target.size());
    }
    void on_response_impl(int, beast::string_view, int, beast::error_code&) override {}
    void on_field_impl(http::field field, beast::string_view name, beast::string_view value,
                       beast::error_code&) override {
        if (field == http::field::expect && beast::iequals(value, "100-continue"))
            expectsContinue_ = true;
        name_.assign(name.data(), name.size());
        for (auto& c : name_)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        request_.headers[name_].assign(value.data(), value.size());
    }
    void on_header_impl(beast::error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>& length,
                           beast::error_code& ec) override {
        if (!length) return;
        if (*length > request_.body.max_size()) {
            ec = http::error::buffer_overflow;
            return;
        }
        request_.body.reserve(static_cast<size_t>(*length));
    }
    size_t on_body_impl(beast::string_view body, beast::error_code&) override {
        request_.body.append(body.data(), body.size());
        return body.size();
    }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}
    size_t on_chunk_body_impl(std::uint64_t, beast::string_view body,
                              beast::error_code& ec) override {
        if (!charge_(body.size())) {
            refuse(ec);
            return 0;
        }
        request_.body.append(body.data(), body.size());
        return body.size();
    }
    void refuse(beast::error_code& ec) {
        overBudget_ = true;
        ec = http::error::body_limit;
    }
    void on_finish_impl(beast::error_code&) override {}

    Request& request_;
    std::string& name_;
    std::function<bool(size_t)> charge_;
    bool expectsContinue_ = false;
    bool overBudget_ = false;
};
}  // namespace

namespace {
// Room for a connection's one read in flight, so its reads allocate nothing: each network
// thread's own cache of such blocks holds two, too few for the many reads one hand-over of
// answers starts at once. Used on the connection's thread only; a read's block is given back
// before its handler runs, and the handler holds the connection (and this room) until then.
class ReadRoom {
  public:
    void* allocate(size_t size) {
        if (inUse_ || size > sizeof(room_)) return ::operator new(size);
        inUse_ = true;
        return room_;
    }
    void deallocate(void* p) {
        if (p == room_)
            inUse_ = false;
        else
            ::operator delete(p);
    }

  private:
    alignas(std::max_align_t) unsigned char room_[256];
    bool inUse_ = false;
};

template <class T>
struct ReadRoomAllocator {
    using value_type = T;
    explicit ReadRoomAllocator(ReadRoom& r) : room(&r) {}
    template <class U>
    ReadRoomAllocator(const ReadRoomAllocator<U>& other) : room(other.room) {}
    T* allocate(size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "the room's alignment is too small");
        return static_cast<T*>(room->allocate(sizeof(T) * n));
    }
    void deallocate(T* p, size_t) { room->deallocate(p); }
    template <class U>
    bool operator==(const ReadRoomAllocator<U>& other) const {
        return room == other.room;
    }
    template <class U>
    bool operator!=(const ReadRoomAllocator<U>& other) const {
        return room != other.room;
    }
    ReadRoom* room;
};
}  // namespace

class Session;

struct HttpServer::Impl {
    std::shared_ptr<Router> router;
    ServerOptions options;
    // One per network thread, each run by its thread alone: a connection lives on one of them
    // and all its work runs there, in turn, without a strand.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
    size_t nextContext = 0;  // where the next connection goes (the accept loop's)
    // The accept loop, its pause timer and the close at stop all run on the first context's
    // thread: an acceptor is not safe to touch from two.
    std::optional<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    std::shared_ptr<Lifetime> lifetime = std::make_shared<Lifetime>();
    std::mutex sessionsMutex;
    std::vector<std::weak_ptr<Session>> sessions;
    size_t sessionsAfterSweep = 16;
    std::atomic<int> activeRequests{0};
    std::atomic<bool> stopping{false};
    uint16_t port = 0;
    bool started = false;
    std::shared_ptr<ConnectionBook> book = std::make_shared<ConnectionBook>();
    size_t connectionCap = 0;
    // Given up while a connection is refused for want of descriptors, and the refusal logged (a
    // log line may need descriptors of its own: a sanitizer build checks memory through a pipe).
    int spareDescriptors[2] = {-1, -1};
    std::optional<asio::steady_timer> pause;
    ThrottledWarning acceptWarning, refusedWarning;
    ThrottledWarning droppedStreamWarning;
    ThrottledWarning bodyBudgetWarning;

    // Streams with bytes to write, in shards (one per network thread): a thread that queues
    // pieces for many streams (one write fanned out to its listeners) wakes the network
    // threads once per shard, not once per stream.
    struct WakeShard {
        std::mutex mutex;
        std::vector<std::shared_ptr<Session>> due;
        bool posted = false;
    };
    std::vector<std::unique_ptr<WakeShard>> wakeShards;
    void wake(size_t shard, std::shared_ptr<Session> session);
    // Wakes each shard once for all of its sessions in `due` (indexed by shard), emptying it.
    void wakeAll(std::vector<std::vector<std::shared_ptr<Session>>>& due);
    void drainShard(size_t shard);

    void accept();
    void acceptLater(std::chrono::milliseconds delay);
    void refuseOneWithoutDescriptors(const std::string& why);
    void refuse(tcp::socket socket);
};

// A connection. Requests and their answers run on the connection's strand. A streamed
// answer's pieces go to an outbox (any thread may add to it, under outMutex_) that the
// network threads write out with non-blocking sends, each send taking every queued piece; a
// stream whose peer reads slowly waits for its socket to be writable on its strand while the
// others go on.
class Session : public std::enable_shared_from_this<Session> {
  public:
    using Piece = std::shared_ptr<const std::string>;

    // `shard`: the network thread (and context) the socket runs on.
    Session(tcp::socket socket, HttpServer::Impl* server, std::string remote, bool loopback,
            size_t shard)
        : socket_(std::move(socket)),
          idle_(socket_.get_executor()),
          server_(server),
          lifetime_(server->lifetime),
          book_(server->book),
          remote_(std::move(remote)),
          loopback_(loopback),
          shard_(shard),
          maxBacklog_(server->options.maxStreamBacklogBytes),
          maxBacklogInAll_(server->options.maxStreamBacklogBytesInAll),
          maxBodyInAll_(server->options.maxBodyBytesInAll),
          maxBodyPerAddress_(
              loopback || maxBodyInAll_ == 0 ? 0 : std::max<size_t>(maxBodyInAll_ / 8, 1)),
          idleTimeout_(std::chrono::milliseconds(
              static_cast<int64_t>(server->options.idleTimeoutSeconds * 1000))) {
        request_.remoteAddress = remote_;
    }
    ~Session() {
        release();
        book_->streamBytes.fetch_sub(queued_.exchange(0));
    }

    void start() {
        asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
            self->readRequest();
            self->watchIdle();
        });
    }

    // Runs fn on this connection's strand unless the server has stopped.
    template <class Fn>
    void post(Fn&& fn) {
        std::shared_lock lock(lifetime_->mutex);
        if (!lifetime_->running) return;
        asio::post(socket_.get_executor(), std::forward<Fn>(fn));
    }

    void reply(uint64_t number, Response r) {
        if (number != requestNumber_ || !awaitingReply_ || closed_) return;
        finishRequest();
        {
            std::lock_guard lock(outMutex_);
            discardOutbox();  // an answered request streams nothing more
        }
        // The query is left out: it may carry a token.
        if (logged_)
            spdlog::debug("http method={} path={} status={} ms={:.2f} peer={}", method_, path_,
                          r.status,
                          std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - started_)
                              .count(),
                          remote_);
        bool keepAlive = keepAlive_ && !server_->stopping.load();
        if (plainResponse(r, keepAlive, wire_)) return sendResponse(keepAlive);
        auto res = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(r.status), 11);
        res->set(http::field::server, "tarvolo");
        res->set(http::field::content_type, r.contentType);
        for (auto& [k, v] : r.headers) res->set(k, v);
        res->body() = std::move(r.body);
        res->keep_alive(keepAlive);
        res->prepare_payload();
        deadline_ = std::chrono::steady_clock::now() + idleTimeout_;  // a peer that reads nothing
        http::async_write(socket_, *res,
                          [self = shared_from_this(), res](beast::error_code ec, size_t) {
                              if (ec || !res->keep_alive()) return self->close();
                              self->readRequest();
                          });
    }

    // On the strand. Pieces sent before this are held in the outbox and follow the head.
    void beginStream(uint64_t number, int status,
                     std::vector<std::pair<std::string, std::string>> headers) {
        // A stale call finds the outbox already closed (answered) or another request's.
        if (number != requestNumber_ || !awaitingReply_ || closed_) return;
        finishRequest();
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonText(status) + "\r\n";
        head += "Server: tarvolo\r\nConnection: close\r\n";
        for (auto& [k, v] : headers) head += k + ": " + v + "\r\n";
        head += "\r\n";
        deadline_ = kNoDeadline;  // a stream stays open while its peer is there
        // It reads no further requests: what it held for them is given back.
        forgetRequest();
        request_.headers = {};
        std::string().swap(request_.body);
        buffer_.clear();
        buffer_.shrink_to_fit();
        {
            std::lock_guard lock(outMutex_);
            if (outState_ != OutState::Held || outNumber_ != number) return;
            outState_ = OutState::Open;
            addQueued(head.size());
            out_.push_front(std::make_shared<const std::string>(std::move(head)));
        }
        watchForClose();
        drain();
    }

    // Any thread: a piece of request `number`'s streamed answer.
    void send(uint64_t number, Piece piece) {
        bool wakeNow = false, drop = false, sentHere = false;
        Drained drained = Drained::Idle;
        {
            std::lock_guard lock(outMutex_);
            if (outNumber_ != number || outState_ == OutState::Closed || endAfterFlush_) return;
            // A stream already behind while the backlogs of all streams are past their budget
            // is dropped, so streams that read nothing cannot take the memory together.
            const size_t behind = queued_.load();
            addQueued(piece->size());
            out_.push_back(std::move(piece));
            if (queued_.load() > maxBacklog_ ||
                (maxBacklogInAll_ > 0 && behind > maxBacklog_ / 128 &&
                 book_->streamBytes.load() > maxBacklogInAll_)) {
                drop = true;
                discardOutbox();
            } else if (outState_ == OutState::Open && !wakeQueued_ && !waitingWritable_) {
                // Nothing is due to write this outbox: under a batch that sends, this thread
                // writes it now, else a network thread is woken for it.
                if (batchSends()) {
                    sentHere = true;
                    drained = drainLocked();
                } else {
                    wakeQueued_ = wakeNow = true;
                }
            }
        }
        if (sentHere) return afterDrain(drained);
        if (!drop && !wakeNow) return;
        if (!drop && gatherWake()) return;
        // The sender may be a thread of another service that outlives this server.
        std::shared_lock lock(lifetime_->mutex);
        if (!lifetime_->running) return;
        if (drop) {
            server_->droppedStreamWarning.warn("dropping a stream to " + remote_ +
                                               " that fell too far behind");
            asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close(); });
            return;
        }
        server_->wake(shard_, shared_from_this());
    }

    // Under a SendBatch on this thread: leaves the wake to the batch.
    bool gatherWake();
    // Under a SendBatch on this thread that writes to the sockets itself.
    static bool batchSends();

    // Any thread: closes once what was sent before is written.
    void end(uint64_t number) {
        bool closeNow = false;
        {
            std::lock_guard lock(outMutex_);
            if (outNumber_ != number || outState_ == OutState::Closed || endAfterFlush_) return;
            endAfterFlush_ = true;
            closeNow =
                outState_ == OutState::Open && out_.empty() && !wakeQueued_ && !waitingWritable_;
        }
        if (closeNow) post([self = shared_from_this()] { self->close(); });
    }

    // Writes what the outbox holds without blocking (from any thread); a full socket waits for
    // room on the strand.
    void drain() {
        Drained drained;
        {
            std::lock_guard lock(outMutex_);
            wakeQueued_ = false;
            drained = drainLocked();
        }
        afterDrain(drained);
    }

    // What a drain left to do: nothing, close the connection, or wait for room in the socket.
    enum class Drained { Idle, Close, Wait };

    // Under outMutex_: writes what the outbox holds without blocking.
    Drained drainLocked() {
        if (outState_ != OutState::Open || waitingWritable_) return Drained::Idle;
        bool closeNow = false, wait = false;
        int fd = socket_.native_handle();
        while (!out_.empty()) {
            iovec parts[64];
            int count = 0;
            size_t skip = frontOffset_;
            for (auto it = out_.begin(); it != out_.end() && count < 64; ++it, ++count) {
                parts[count].iov_base = const_cast<char*>((*it)->data()) + skip;
                parts[count].iov_len = (*it)->size() - skip;
                skip = 0;
            }
            msghdr msg{};
            msg.msg_iov = parts;
            msg.msg_iovlen = static_cast<size_t>(count);
            ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                wait = waitingWritable_ = true;
                break;
            }
            if (n < 0) {
                discardOutbox();
                closeNow = true;
                break;
            }
            consume(static_cast<size_t>(n));
        }
        if (!closeNow && !wait && out_.empty() && endAfterFlush_) closeNow = true;
        return closeNow ? Drained::Close : wait ? Drained::Wait : Drained::Idle;
    }

    // Any thread, after drainLocked() and outside outMutex_.
    void afterDrain(Drained drained) {
        if (drained == Drained::Close) return post([self = shared_from_this()] { self->close(); });
        if (drained == Drained::Wait)
            post([self = shared_from_this()] {
                if (self->closed_) return;
                self->socket_.async_wait(tcp::socket::wait_write, [self](beast::error_code ec) {
                    {
                        std::lock_guard lock(self->outMutex_);
                        self->waitingWritable_ = false;
                    }
                    if (ec) return self->close();
                    self->drain();
                });
            });
    }

    // The network threads' part in a SendBatch.
    HttpServer::Impl* server() const { return server_; }
    const std::shared_ptr<Lifetime>& lifetime() const { return lifetime_; }
    size_t shard() const { return shard_; }

    void onClosed(std::function<void()> fn) {
        if (closed_) return fn();
        closedCallbacks_.push_back(std::move(fn));
    }

    void schedule(double seconds, std::function<void()> fn) {
        if (closed_) return;
        auto timer = std::make_shared<asio::steady_timer>(
            socket_.get_executor(), std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6)));
        timers_.push_back(timer);
        timer->async_wait(
            [self = shared_from_this(), timer, fn = std::move(fn)](beast::error_code ec) {
                std::erase(self->timers_, timer);
                if (!ec && !self->closed_) fn();
            });
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        closedFlag_ = true;
        release();
        if (awaitingReply_) finishRequest();
        {
            // Under the outbox's lock: no other thread is sending on the descriptor as it closes.
            std::lock_guard lock(outMutex_);
            discardOutbox();
            beast::error_code ec;
            socket_.shutdown(tcp::socket::shutdown_both, ec);
            socket_.close(ec);
        }
        idle_.cancel();
        for (auto& t : timers_) t->cancel();
        timers_.clear();
        auto callbacks = std::move(closedCallbacks_);
        closedCallbacks_.clear();
        for (auto& fn : callbacks) fn();
    }

    bool isClosed() const { return closedFlag_.load(); }
    size_t queuedBytes() const { return queued_.load(); }
    uint64_t requestNumber() const { return requestNumber_; }

  private:
    // The response as Beast would write it, for the common case (a status with a body, plain
    // header fields), into `out`; false for anything else, which Beast writes.
    static bool plainResponse(const Response& r, bool keepAlive, std::string& out) {
        if (r.status < 200 || r.status > 999 || r.status == 204 || r.status == 304) return false;
        // Two memchr scans: find_first_of() looks each byte up in the set with a call.
        auto plain = [](std::string_view text) {
            return !std::memchr(text.data(), '\r', text.size()) &&
                   !std::memchr(text.data(), '\n', text.size());
        };
        if (!plain(r.contentType)) return false;
        for (auto& [name, value] : r.headers)
            if (name.empty() || !plain(name) || !plain(value) ||
                beast::iequals(name, "connection") || beast::iequals(name, "content-length") ||
                beast::iequals(name, "transfer-encoding"))
                return false;
        // As Beast's set(): a field given again replaces the one before, and goes last.
        auto givenLater = [&](std::string_view name, size_t from) {
            for (size_t i = from; i < r.headers.size(); ++i)
                if (beast::iequals(r.headers[i].first, name)) return true;
            return false;
        };
        char status[24], length[24];
        const std::string_view statusText(
            status, static_cast<size_t>(
                        std::to_chars(status, status + sizeof status, r.status).ptr - status));
        const std::string_view lengthText(
            length, static_cast<size_t>(
                        std::to_chars(length, length + sizeof length, r.body.size()).ptr - length));
        const bool server = !givenLater("Server", 0), type = !givenLater("Content-Type", 0);
        // The same pieces twice: first their length, then their bytes, into room made once.
        auto write = [&](auto&& put) {
            put("HTTP/1.1 ");
            put(statusText);
            put(" ");
            put(reasonText(r.status));
            put("\r\n");
            if (server) put("Server: tarvolo\r\n");
            if (type) {
                put("Content-Type: ");
                put(r.contentType);
                put("\r\n");
            }
            for (size_t i = 0; i < r.headers.size(); ++i) {
                if (givenLater(r.headers[i].first, i + 1)) continue;
                put(r.headers[i].first);
                put(": ");
                put(r.headers[i].second);
                put("\r\n");
            }
            if (!keepAlive) put("Connection: close\r\n");
            put("Content-Length: ");
            put(lengthText);
            put("\r\n\r\n");
            put(r.body);
        };
        size_t size = 0;
        write([&](std::string_view piece) { size += piece.size(); });
        out.resize(size);
        char* at = out.data();
        write([&](std::string_view piece) {
            std::memcpy(at, piece.data(), piece.size());
            at += piece.size();
        });
        return true;
    }

    // On the strand: sends wire_, at once when the socket takes it (it nearly always does:
    // answers are small), else in the background; then reads the next request.
    void sendResponse(bool keepAlive) {
        size_t sent = 0;
        int fd = socket_.native_handle();
        while (sent < wire_.size()) {
            ssize_t n =
                ::send(fd, wire_.data() + sent, wire_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n < 0) return close();
            sent += static_cast<size_t>(n);
        }
        if (sent == wire_.size()) {
            shrink(wire_);
            if (!keepAlive) return close();
            return readRequest();
        }
        auto rest = std::make_shared<std::string>(wire_, sent);
        shrink(wire_);
        deadline_ = std::chrono::steady_clock::now() + idleTimeout_;  // a peer that reads nothing
        asio::async_write(
            socket_, asio::buffer(*rest),
            [self = shared_from_this(), rest, keepAlive](beast::error_code ec, size_t) {
                if (ec || !keepAlive) return self->close();
                self->readRequest();
            });
    }

    // Room kept from a large request or answer is given back.
    static void shrink(std::string& s) {
        if (s.capacity() > kKeptBytes) std::string().swap(s);
    }

    // Under outMutex_: the first n queued bytes were written.
    void consume(size_t n) {
        queued_ -= n;
        book_->streamBytes.fetch_sub(n);
        while (n > 0) {
            size_t left = out_.front()->size() - frontOffset_;
            if (n < left) {
                frontOffset_ += n;
                return;
            }
            n -= left;
            frontOffset_ = 0;
            out_.pop_front();
        }
    }
    // A new request may stream its answer.
    void resetOutbox() {
        std::lock_guard lock(outMutex_);
        if (closed_) return;
        outNumber_ = requestNumber_;
        outState_ = OutState::Held;
        endAfterFlush_ = false;
    }
    // Under outMutex_: nothing more is written.
    void discardOutbox() {
        outState_ = OutState::Closed;
        out_.clear();
        frontOffset_ = 0;
        book_->streamBytes.fetch_sub(queued_.exchange(0));
    }

    // Under outMutex_: n more bytes wait to be written.
    void addQueued(size_t n) {
        queued_ += n;
        book_->streamBytes.fetch_add(n);
    }

    void release() {
        releaseBody();
        if (released_) return;
        released_ = true;
        book_->release(remote_, loopback_);
    }

    // Counts `n` more bytes of the request's body in all connections' budget; false when
    // they do not fit. A body's first kSmallBodyBytes are counted in a room of their own, a
    // quarter of the budget's size: room that others stated (a stated length is counted
    // before its bytes come, so it costs a client nothing to hold) must not shut out a
    // player's small write. Past that room, small bodies count in the budget as large ones
    // do. One capped address may hold at most an eighth of the budget.
    bool chargeBody(size_t n) {
        if (maxBodyInAll_ == 0) return true;
        if (bodyCharged_ == 0 && smallCharged_ + n <= kSmallBodyBytes &&
            book_->chargeSmallBody(n, maxBodyInAll_ / 4)) {
            smallCharged_ += n;
            return true;
        }
        if (!book_->chargeBody(remote_, n, maxBodyInAll_, maxBodyPerAddress_)) return false;
        bodyCharged_ += n;
        return true;
    }
    // Gives back the room the request's body was counted for.
    void releaseBody() {
        book_->releaseBody(remote_, bodyCharged_, maxBodyPerAddress_);
        book_->smallBodyBytes.fetch_sub(smallCharged_);
        bodyCharged_ = 0;
        smallCharged_ = 0;
    }

    void finishRequest() {
        awaitingReply_ = false;
        server_->activeRequests.fetch_sub(1);
    }

    // Empties request_ for the next one; the header map's entries keep their room for its fields.
    void forgetRequest() {
        parser_.reset();
        request_.headers.clearAndTrim();
        request_.method.clear();
        request_.target.clear();
        request_.path.clear();
        request_.query.clear();
        request_.body.clear();
        shrink(request_.body);
        releaseBody();
    }

    // On the strand: waits for the next request of the connection (what the buffer holds of
    // requests sent together comes first).
    void readRequest() {
        if (closed_) return;
        if (server_->stopping.load()) return close();
        forgetRequest();
        parser_.emplace(request_, fieldName_, [this](size_t n) { return chargeBody(n); });
        parser_->body_limit(server_->options.maxBodyBytes);
        parser_->header_limit(64 * 1024);
        continueSent_ = false;
        deadline_ = std::chrono::steady_clock::now() + idleTimeout_;
        parseRequest();
    }

    // Parses what the buffer holds, reading more as it is needed, until the request is whole.
    void parseRequest() {
        for (;;) {
            if (parser_->is_done()) return onRequest({});
            if (parser_->is_header_done() && !parser_->eager()) {
                // A stated length is counted at once, before any of the body comes: one sent
                // slowly holds its room from the start.
                if (auto length = parser_->content_length(); length && *length > 0) {
                    if (!chargeBody(static_cast<size_t>(*length))) {
                        parser_->refuseOverBudget();
                        return onRequest(http::error::body_limit);
                    }
                }
                // The body follows the header; it mostly came with it.
                parser_->eager(true);
                // A client that asked to hear "100 Continue" first gets it before its body.
                if (parser_->expectsContinue() && !continueSent_) {
                    continueSent_ = true;
                    static const std::string cont = "HTTP/1.1 100 Continue\r\n\r\n";
                    asio::async_write(socket_, asio::buffer(cont),
                                      [self = shared_from_this()](beast::error_code ec, size_t) {
                                          if (ec) return self->close();
                                          self->parseRequest();
                                      });
                    return;
                }
                continue;
            }
            if (buffer_.size() > 0) {
                beast::error_code ec;
                size_t used = parser_->put(buffer_.data(), ec);
                buffer_.consume(used);
                if (ec && ec != http::error::need_more) return onRequest(ec);
                if (!ec && used > 0) continue;
            }
            // Asio reads at once only when the socket became readable since its last read
            // came up short, and otherwise waits for the reactor without re-arming it.
            // Room for a whole request of the usual size, so one read takes it.
            size_t room =
                std::clamp<size_t>(buffer_.capacity() - buffer_.size(), kReadBytes, 64 * 1024);
            socket_.async_read_some(
                buffer_.prepare(room),
                asio::bind_allocator(ReadRoomAllocator<void>(readRoom_),
                                     [self = shared_from_this()](beast::error_code ec, size_t n) {
                                         if (ec == asio::error::eof) return self->onPeerClosed();
                                         if (ec) return self->onRequest(ec);
                                         if (self->closed_) return;
                                         self->buffer_.commit(n);
                                         self->parseRequest();
                                     }));
            return;
        }
    }

    // The peer closed: between requests that is the end; within one, a cut message.
    void onPeerClosed() {
        if (closed_) return;
        if (!parser_->got_some()) return onRequest(http::error::end_of_stream);
        beast::error_code ec;
        parser_->put_eof(ec);
        if (!ec && parser_->is_done()) return onRequest({});
        onRequest(ec ? ec : beast::error_code(http::error::partial_message));
    }

    // One timer per connection drops it when it sends no request (or sends one too slowly)
    // for the idle time; requests only move its deadline.
    void watchIdle() {
        if (closed_) return;
        auto now = std::chrono::steady_clock::now();
        if (deadline_ != kNoDeadline && deadline_ <= now) return onRequest(beast::error::timeout);
        idle_.expires_at(deadline_ == kNoDeadline ? now + idleTimeout_ : deadline_);
        idle_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->watchIdle();
        });
    }

    void answerAndClose(int status, std::string_view message) {
        ++requestNumber_;
        resetOutbox();
        awaitingReply_ = true;
        server_->activeRequests.fetch_add(1);
        keepAlive_ = false;
        reply(requestNumber_, Response::error(status, message));
    }

    void onRequest(beast::error_code ec) {
        if (closed_) return;
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::operation_aborted)
            return close();
        if (ec == http::error::body_limit && parser_->overBudget()) {
            server_->bodyBudgetWarning.warn(
                "refusing a request body: the bodies held at once would pass " +
                std::to_string(server_->options.maxBodyBytesInAll) + " bytes");
            return answerAndClose(503, "too many large requests at once; try again later");
        }
        if (ec == http::error::body_limit) return answerAndClose(413, "request body too large");
        if (ec == http::error::header_limit)
            return answerAndClose(431, "request headers too large");
        if (ec) {
            if (ec.category() == http::make_error_code(http::error::bad_target).category())
                return answerAndClose(400, "malformed request");
            return close();
        }
        Request& req = request_;
        auto q = req.target.find('?');
        appendPercentDecoded(req.path, std::string_view(req.target).substr(0, q), false);
        if (q != std::string::npos)
            req.query = parseQuery(std::string_view(req.target).substr(q + 1));
        // What the answer's debug line tells, kept only while such lines are written.
        logged_ = spdlog::should_log(spdlog::level::debug);
        if (logged_) {
            method_ = req.method;
            path_ = req.path;
            started_ = std::chrono::steady_clock::now();
        }
        keepAlive_ = parser_->keep_alive();
        deadline_ = kNoDeadline;  // the handler's time is not the peer's
        ++requestNumber_;
        resetOutbox();
        awaitingReply_ = true;
        server_->activeRequests.fetch_add(1);
        auto exchange = makeExchange();
        try {
            if (!server_->router->dispatch(req, exchange))
                exchange->reply(Response::error(404, "no such resource"));
        } catch (const std::exception& e) {
            spdlog::error("handler for {} {} threw: {}", req.method, req.path, e.what());
            exchange->reply(Response::error(500, "internal error"));
        }
    }

    // A streaming peer sends nothing more; a finished read means it went away.
    void watchForClose() {
        socket_.async_read_some(asio::buffer(sink_),
                                [self = shared_from_this()](beast::error_code ec, size_t) {
                                    if (ec) return self->close();
                                    self->watchForClose();
                                });
    }

    std::shared_ptr<Exchange> makeExchange();

    static constexpr auto kNoDeadline = std::chrono::steady_clock::time_point::max();
    static constexpr size_t kKeptBytes = 64 * 1024;
    static constexpr size_t kReadBytes = 4096;

    tcp::socket socket_;
    asio::steady_timer idle_;
    HttpServer::Impl* server_;
    std::shared_ptr<Lifetime> lifetime_;
    std::shared_ptr<ConnectionBook> book_;
    bool released_ = false;
    size_t bodyCharged_ = 0;   // bytes of ConnectionBook::bodyBytes the request's body holds
    size_t smallCharged_ = 0;  // bytes of ConnectionBook::smallBodyBytes it holds
    static constexpr size_t kSmallBodyBytes = 64 * 1024;
    beast::flat_buffer buffer_;
    // The request being read and answered; it is kept (with its room) for the next one.
    Request request_;
    std::string fieldName_;
    std::optional<RequestParser> parser_;
    bool continueSent_ = false;
    std::string wire_;  // the answer being sent
    std::string remote_;
    bool loopback_ = false;
    std::string method_, path_;
    bool logged_ = false;
    ReadRoom readRoom_;
    std::chrono::steady_clock::time_point started_;
    uint64_t requestNumber_ = 0;
    bool awaitingReply_ = false;
    bool keepAlive_ = true;
    bool closed_ = false;
    std::atomic<bool> closedFlag_{false};
    const size_t shard_;
    const size_t maxBacklog_;
    const size_t maxBacklogInAll_;
    const size_t maxBodyInAll_;       // see chargeBody()
    const size_t maxBodyPerAddress_;  // 0: the address is not capped
    const std::chrono::steady_clock::duration idleTimeout_;
    std::chrono::steady_clock::time_point deadline_ = kNoDeadline;  // for watchIdle()
    // The outbox of a streamed answer: Held until the head is written (pieces wait), Open,
    // then Closed (the connection closed or the stream was dropped).
    enum class OutState { Held, Open, Closed };
    std::mutex outMutex_;
    OutState outState_ = OutState::Closed;
    uint64_t outNumber_ = 0;  // the request whose answer the outbox holds
    std::deque<Piece> out_;
    size_t frontOffset_ = 0;        // bytes of out_.front() already written
    bool wakeQueued_ = false;       // in a wake shard's list
    bool waitingWritable_ = false;  // waiting on the strand for room in the socket
    bool endAfterFlush_ = false;
    std::atomic<size_t> queued_{0};
    std::vector<std::function<void()>> closedCallbacks_;
    std::vector<std::shared_ptr<asio::steady_timer>> timers_;
    char sink_[512];
};

namespace {
class SessionExchange : public Exchange {
  public:
    SessionExchange(std::shared_ptr<Session> s, uint64_t number)
        : session_(std::move(s)), number_(number) {}
    void reply(Response r) override;
    void beginStream(int status,
                     std::vector<std::pair<std::string, std::string>> headers) override {
        session_->post([s = session_, n = number_, status, h = std::move(headers)]() mutable {
            s->beginStream(n, status, std::move(h));
        });
    }
    void send(std::string piece) override {
        session_->send(number_, std::make_shared<const std::string>(std::move(piece)));
    }
    void sendShared(std::shared_ptr<const std::string> piece) override {
        session_->send(number_, std::move(piece));
    }
    void end() override { session_->end(number_); }
    void onClosed(std::function<void()> fn) override {
        session_->post(
            [s = session_, fn = std::move(fn)]() mutable { s->onClosed(std::move(fn)); });
    }
    bool isClosed() const override { return session_->isClosed(); }
    void schedule(double seconds, std::function<void()> fn) override {
        session_->post([s = session_, seconds, fn = std::move(fn)]() mutable {
            s->schedule(seconds, std::move(fn));
        });
    }
    size_t queuedBytes() const override { return session_->queuedBytes(); }

  private:
    std::shared_ptr<Session> session_;
    uint64_t number_;
};
}  // namespace

// An answer gathered by a SendBatch, to be handed to its connection's thread with others.
struct GatheredReply {
    std::shared_ptr<Session> session;
    uint64_t number;
    Response response;
};

std::shared_ptr<Exchange> Session::makeExchange() {
    return std::make_shared<SessionExchange>(shared_from_this(), requestNumber_);
}

// The batch open on this thread, if any.
thread_local SendBatch::Gathered* currentBatch = nullptr;

struct SendBatch::Gathered {
    Gathered(size_t r, bool s) : round(r), sends(s) {}
    const size_t round;
    const bool sends;  // the batch's thread writes to the sockets itself
    std::vector<std::shared_ptr<Session>> due;
    std::vector<GatheredReply> replies;
    // Each network thread gets the answers for its connections in one go.
    void handOverReplies() {
        std::vector<std::vector<GatheredReply>> byShard;
        while (!replies.empty()) {
            Lifetime* lifetime = replies.front().session->lifetime().get();
            HttpServer::Impl* server = replies.front().session->server();
            std::vector<GatheredReply> others;
            byShard.assign(server->contexts.size(), {});
            for (auto& r : replies) {
                if (r.session->lifetime().get() == lifetime)
                    byShard[r.session->shard()].push_back(std::move(r));
                else
                    others.push_back(std::move(r));
            }
            replies = std::move(others);
            std::shared_lock lock(lifetime->mutex);
            if (!lifetime->running) continue;
            for (size_t shard = 0; shard < byShard.size(); ++shard) {
                if (byShard[shard].empty()) continue;
                asio::post(*server->contexts[shard], [list = std::move(byShard[shard])]() mutable {
                    for (auto& r : list) r.session->reply(r.number, std::move(r.response));
                });
            }
        }
    }
    void handOver() {
        // Mostly one server; a session of another one goes in a round of its own.
        std::vector<std::vector<std::shared_ptr<Session>>> byShard;
        while (!due.empty()) {
            Lifetime* lifetime = due.front()->lifetime().get();
            HttpServer::Impl* server = due.front()->server();
            std::vector<std::shared_ptr<Session>> others;
            byShard.assign(server->wakeShards.size(), {});
            for (auto& s : due) {
                if (s->lifetime().get() == lifetime)
                    byShard[s->shard()].push_back(std::move(s));
                else
                    others.push_back(std::move(s));
            }
            due = std::move(others);
            // The sessions keep their server's lifetime record alive; the server itself is
            // there while it runs.
            std::shared_lock lock(lifetime->mutex);
            if (lifetime->running) server->wakeAll(byShard);
        }
    }
};

SendBatch::SendBatch(size_t round, Sending sending) {
    if (currentBatch) return;
    gathered_ = std::make_unique<Gathered>(std::max<size_t>(1, round), sending == Sending::Here);
    currentBatch = gathered_.get();
}

SendBatch::~SendBatch() {
    if (!gathered_) return;
    currentBatch = nullptr;
    gathered_->handOver();
    gathered_->handOverReplies();
}

void SessionExchange::reply(Response r) {
    if (currentBatch) {
        auto& replies = currentBatch->replies;
        if (replies.empty()) replies.reserve(std::min<size_t>(64, currentBatch->round));
        replies.push_back({session_, number_, std::move(r)});
        if (currentBatch->replies.size() >= currentBatch->round) currentBatch->handOverReplies();
        return;
    }
    session_->post(
        [s = session_, n = number_, r = std::move(r)]() mutable { s->reply(n, std::move(r)); });
}

bool Session::batchSends() { return currentBatch && currentBatch->sends; }

bool Session::gatherWake() {
    if (!currentBatch) return false;
    currentBatch->due.push_back(shared_from_this());
    if (currentBatch->due.size() >= currentBatch->round) currentBatch->handOver();
    return true;
}

void HttpServer::Impl::wakeAll(std::vector<std::vector<std::shared_ptr<Session>>>& due) {
    for (size_t shard = 0; shard < due.size(); ++shard) {
        if (due[shard].empty()) continue;
        auto& w = *wakeShards[shard];
        bool post = false;
        {
            std::lock_guard lock(w.mutex);
            if (w.due.empty()) {
                w.due.swap(due[shard]);
            } else {
                for (auto& s : due[shard]) w.due.push_back(std::move(s));
            }
            post = !w.posted;
            w.posted = true;
        }
        due[shard].clear();
        if (post) asio::post(*contexts[shard], [this, shard] { drainShard(shard); });
    }
}

// The caller holds lifetime->mutex shared and has seen the server running.
void HttpServer::Impl::wake(size_t shard, std::shared_ptr<Session> session) {
    auto& w = *wakeShards[shard];
    {
        std::lock_guard lock(w.mutex);
        w.due.push_back(std::move(session));
        if (w.posted) return;
        w.posted = true;
    }
    asio::post(*contexts[shard], [this, shard] { drainShard(shard); });
}

void HttpServer::Impl::drainShard(size_t shard) {
    auto& w = *wakeShards[shard];
    std::vector<std::shared_ptr<Session>> due;
    {
        std::lock_guard lock(w.mutex);
        due.swap(w.due);
        w.posted = false;
    }
    for (auto& s : due) s->drain();
}

void HttpServer::Impl::accept() {
    const size_t shard = nextContext++ % contexts.size();
    acceptor->async_accept(
        contexts[shard]->get_executor(), [this, shard](beast::error_code ec, tcp::socket socket) {
            if (ec) {
                if (ec == asio::error::operation_aborted || stopping.load()) return;
                if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
                    ec == asio::error::no_memory) {
                    // The waiting connection would make accept fail again at once: refuse it with
                    // the spare descriptor and pause, instead of spinning.
                    refuseOneWithoutDescriptors(ec.message());
                    return acceptLater(std::chrono::milliseconds(100));
                }
                acceptWarning.warn("accept failed: " + ec.message());
                return acceptLater(std::chrono::milliseconds(10));
            }
            beast::error_code peerError;
            auto ep = socket.remote_endpoint(peerError);
            std::string remote = peerError ? std::string() : ep.address().to_string();
            bool loopback = !peerError && ep.address().is_loopback() && options.loopbackUncapped;
            if (peerError ||
                !book->admit(remote, loopback, connectionCap, options.maxConnectionsPerAddress)) {
                refuse(std::move(socket));
                return accept();
            }
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);  // answers are small and complete
            auto s = std::make_shared<Session>(std::move(socket), this, std::move(remote), loopback,
                                               shard);
            {
                // Closed sessions are swept out once the list has doubled since the last sweep, so
                // an accept costs the same with 10 or 10,000 connections open.
                std::lock_guard lock(sessionsMutex);
                if (sessions.size() >= 2 * sessionsAfterSweep) {
                    std::erase_if(sessions, [](auto& w) { return w.expired(); });
                    sessionsAfterSweep = std::max<size_t>(16, sessions.size());
                }
                sessions.push_back(s);
            }
            s->start();
            accept();
        });
}

void HttpServer::Impl::acceptLater(std::chrono::milliseconds delay) {
    pause->expires_after(delay);
    pause->async_wait([this](beast::error_code ec) {
        if (ec || stopping.load()) return;
        accept();
    });
}

void HttpServer::Impl::refuseOneWithoutDescriptors(const std::string& why) {
    for (int& fd : spareDescriptors) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    acceptWarning.warn("out of descriptors: refusing connections (" + why + ")");
    int fd = ::accept4(acceptor->native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
        static const char busy[] =
            "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\nConnection: close\r\n"
            "Content-Length: 0\r\n\r\n";
        [[maybe_unused]] auto n = ::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL);
        ::close(fd);
    }
    for (int& spare : spareDescriptors) spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void HttpServer::Impl::refuse(tcp::socket socket) {
    refusedWarning.warn("refusing a connection: too many open (" + std::to_string(connectionCap) +
                        " in all, " + std::to_string(options.maxConnectionsPerAddress) +
                        " per address)");
    static const std::string busy = [] {
        std::string body = R"({"error":"too many connections; try again later"})";
        return "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\nConnection: close\r\n"
               "Content-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    beast::error_code ec;
    socket.non_blocking(true, ec);
    socket.write_some(asio::buffer(busy), ec);  // best effort: a full buffer just closes
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

HttpServer::HttpServer(std::shared_ptr<Router> router, ServerOptions options)
    : impl_(std::make_shared<Impl>()) {
    impl_->router = std::move(router);
    impl_->options = std::move(options);
    impl_->options.threads = networkThreadsFor(impl_->options.threads);
    for (int i = 0; i < impl_->options.threads; ++i) {
        impl_->wakeShards.push_back(std::make_unique<Impl::WakeShard>());
        impl_->contexts.push_back(std::make_unique<asio::io_context>(1));
        // A context opens its descriptors (its epoll set, wake-up and timer) for its first timer
        // or socket: here, not for a connection that comes when descriptors have run out.
        asio::steady_timer opened(*impl_->contexts.back());
    }
    impl_->acceptor.emplace(impl_->contexts.front()->get_executor());
}

HttpServer::~HttpServer() { stop(0); }

bool HttpServer::start(std::string* error) {
    auto& s = *impl_;
    beast::error_code ec;
    auto address = asio::ip::make_address(s.options.address, ec);
    if (ec) {
        if (error) *error = "bad listen address " + s.options.address;
        return false;
    }
    tcp::endpoint ep(address, s.options.port);
    s.acceptor->open(ep.protocol(), ec);
    if (!ec) s.acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor->bind(ep, ec);
    if (!ec) s.acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        if (error)
            *error = "cannot listen on " + s.options.address + ":" +
                     std::to_string(s.options.port) + ": " + ec.message();
        return false;
    }
    s.port = s.acceptor->local_endpoint().port();
    s.connectionCap = s.options.maxConnections ? s.options.maxConnections : descriptorCap();
    for (int& spare : s.spareDescriptors) spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    s.pause.emplace(s.acceptor->get_executor());
    for (auto& context : s.contexts) s.work.push_back(asio::make_work_guard(*context));
    // Started from its own thread: the loop's state is that thread's from the first accept.
    asio::post(s.acceptor->get_executor(), [&s] { s.accept(); });
    for (auto& context : s.contexts)
        s.threads.emplace_back([context = context.get()] {
            pthread_setname_np(pthread_self(), "http-server");
            context->run();
        });
    s.started = true;
    return true;
}

uint16_t HttpServer::port() const { return impl_->port; }
int HttpServer::threads() const { return impl_->options.threads; }

size_t HttpServer::openConnections() const {
    std::lock_guard lock(impl_->book->mutex);
    return impl_->book->open;
}

void HttpServer::stop(double drainSeconds) {
    auto& s = *impl_;
    if (!s.started) return;
    s.started = false;
    s.stopping = true;
    asio::post(s.acceptor->get_executor(), [&s] {
        beast::error_code ec;
        s.acceptor->close(ec);
        if (s.pause) s.pause->cancel();
    });
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<int64_t>(drainSeconds * 1000));
    while (s.activeRequests.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::shared_ptr<Session>> open;
    {
        std::lock_guard lock(s.sessionsMutex);
        for (auto& w : s.sessions)
            if (auto p = w.lock()) open.push_back(p);
        s.sessions.clear();
    }
    for (auto& p : open) p->post([p] { p->close(); });
    open.clear();
    s.work.clear();
    // Let the closes run, then stop for good.
    auto closeDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto allStopped = [&s] {
        return std::all_of(s.contexts.begin(), s.contexts.end(),
                           [](auto& context) { return context->stopped(); });
    };
    while (!allStopped() && std::chrono::steady_clock::now() < closeDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::unique_lock lock(s.lifetime->mutex);
        s.lifetime->running = false;
    }
    for (auto& context : s.contexts) context->stop();
    for (auto& t : s.threads) t.join();
    s.threads.clear();
    // The close posted above never runs on a context that had stopped before it came: the port
    // is given back here at the latest, so a server started next on it can listen.
    {
        beast::error_code ec;
        s.acceptor->close(ec);
    }
    // The handlers go with their owner's reference, not with this server's I/O context: what
    // they hold of a connection must go while the context is still there.
    s.router.reset();
    for (auto& w : s.wakeShards) {
        std::lock_guard lock(w->mutex);
        w->due.clear();
        w->posted = false;
    }
    for (int& spare : s.spareDescriptors) {
        if (spare >= 0) ::close(spare);
        spare = -1;
    }
}

}  // namespace httpsrv
