/*
 * Makes blocking HTTP requests with libcurl and runs queued jobs on a dedicated thread. httpCall
 * gathers a whole answer and httpStream passes a 200 answer on chunk by chunk; both get their curl
 * handle from prepare. A CallControl records a call's socket under a mutex, so that cancel, on
 * another thread, can shut it down and end the blocked transfer. A Worker shares ownership of its
 * queue with its thread, which therefore still has a valid queue if it has to be detached.
 */
#include "sdk/db/http_call.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/log.h"

namespace sdk::detail {

// Tracks the socket of a call so CallControl::cancel can shut it down.
struct CallSockets {
    // Checking the flag and recording the socket happen under the lock that cancel takes. So a
    // cancel either comes first and no socket is opened, or comes later and finds one to shut
    // down.
    static curl_socket_t open(void* user, curlsocktype, curl_sockaddr* addr) {
        auto* c = static_cast<CallControl*>(user);
        std::lock_guard lock(c->mutex_);
        if (c->canceled_) return CURL_SOCKET_BAD;
        int fd = ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
        c->socket_ = fd;
        return fd;
    }
    static int close(void* user, curl_socket_t fd) {
        auto* c = static_cast<CallControl*>(user);
        std::lock_guard lock(c->mutex_);
        // The descriptor is forgotten under the lock before it is closed; otherwise cancel could
        // shut down an unrelated socket that had been given the same number.
        if (c->socket_ == fd) c->socket_ = -1;
        return ::close(fd);
    }
};

void CallControl::cancel() {
    std::lock_guard lock(mutex_);
    canceled_ = true;
    // Shuts down but does not close: curl still owns the descriptor and closes it through
    // CallSockets::close.
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

namespace {
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
// A function-local static is initialised once even when several threads arrive together, so curl's
// global setup is not repeated.
void ensureCurl() { static CurlGlobal g; }

struct StreamState {
    const std::function<bool(std::string_view)>* onData = nullptr;
    std::string* body = nullptr;
    long status = 0;
    CURL* curl = nullptr;
    bool stoppedByUs = false;
};

// Curl takes any return value other than the byte count it offered as a failure and aborts the
// transfer.
size_t collect(char* p, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(p, size * n);
    return size * n;
}

// Gets one header line at a time; a line without a colon, such as the status line, is skipped.
// "Content-Type: text/html\r\n" is stored as "content-type" with "text/html", and a repeated name
// keeps its last value.
size_t header(char* p, size_t size, size_t n, void* user) {
    std::string_view line(p, size * n);
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ')) value.remove_prefix(1);
        while (!value.empty() &&
               (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        (*static_cast<std::map<std::string, std::string>*>(user))[name] = std::string(value);
    }
    return size * n;
}

size_t streamChunk(char* p, size_t size, size_t n, void* user) {
    auto* s = static_cast<StreamState*>(user);
    // The status line has arrived by the time body data does, so the first chunk can fetch the
    // code and later chunks reuse it.
    if (s->status == 0) curl_easy_getinfo(s->curl, CURLINFO_RESPONSE_CODE, &s->status);
    if (s->status != 200) {
        s->body->append(p, size * n);  // an error reply: keep it for the caller
        return size * n;
    }
    if (!(*s->onData)(std::string_view(p, size * n))) {
        // Returning 0 makes curl fail with a write error; the flag lets httpStream tell this
        // wanted stop from a real failure.
        s->stoppedByUs = true;
        return 0;
    }
    return size * n;
}

// Curl copies the URL and method strings but not the body or the header list, so call, *headers
// and reply must outlive the transfer. The caller frees the list and the handle.
CURL* prepare(const HttpCall& call, curl_slist** headers, CallControl* control, HttpReply* reply) {
    ensureCurl();
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, call.url.c_str());
    // Keeps curl from using signals for timeouts, which is needed when calls run on several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    if (call.method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, call.method.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body.c_str());
        // The explicit size lets a body contain zero bytes, where curl would otherwise stop at the
        // first one.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.body.size()));
    }
    *headers = curl_slist_append(nullptr, "Expect:");
    // The bare "Expect:" that starts the list stops curl from sending that header and waiting for
    // a go-ahead before a large body.
    for (auto& [k, v] : call.headers)
        *headers = curl_slist_append(*headers, (k + ": " + v).c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, *headers);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply->headers);
    if (control) {
        curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, CallSockets::open);
        curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, control);
        curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, CallSockets::close);
        curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, control);
    }
    return c;
}
}  // namespace

HttpReply httpCall(const HttpCall& call, CallControl* control) {
    HttpReply reply;
    if (control && control->canceled()) {
        reply.error = "canceled";
        return reply;
    }
    curl_slist* headers = nullptr;
    CURL* c = prepare(call, &headers, control, &reply);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
    // Limits the whole transfer, connecting included: the default 15 s becomes 15000 ms.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(call.timeoutSeconds * 1000));
    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        reply.status = static_cast<int>(status);
    } else {
        // The status stays 0, so networkError() is true, and a partly received body is thrown
        // away.
        reply.error = curl_easy_strerror(rc);
        reply.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return reply;
}

HttpReply httpStream(const HttpCall& call, const std::function<bool(std::string_view)>& onData,
                     CallControl& control) {
    HttpReply reply;
    if (control.canceled()) {
        reply.error = "canceled";
        return reply;
    }
    curl_slist* headers = nullptr;
    CURL* c = prepare(call, &headers, &control, &reply);
    StreamState state{&onData, &reply.body, 0, c, false};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, streamChunk);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);
    // A live stream sends at least a keep-alive every 25 s; silence for longer means it is dead.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Under 1 byte a second for 60 s ends the stream, which leaves room for keep-alives at 25 s
    // and 50 s. No total limit is set, as a healthy stream may stay open indefinitely.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    // Read even after a failure: a stream that breaks after a 200 reply returns both status 200
    // and an error text.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    reply.status = static_cast<int>(status);
    if (rc != CURLE_OK && !state.stoppedByUs) reply.error = curl_easy_strerror(rc);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return reply;
}

Worker::Worker() : queue_(std::make_shared<Queue>()) {
    // The thread captures the queue, not this, so it does not depend on the Worker object.
    thread_ = std::thread([q = queue_] { run(q); });
}

Worker::~Worker() { stop(); }

void Worker::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        dropped.swap(queue_->jobs);
        queue_->wake.notify_all();
    }
    dropped.clear();  // outside the lock: a dropped job may own things that post more work
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        engine::logError("a background worker was destroyed by one of its own jobs");
        thread_.detach();  // the thread keeps its queue alive and ends after this job
        return;
    }
    thread_.join();
}

void Worker::post(std::function<void()> job) {
    // The queue is touched only under its lock: once it is unlocked, a stop() on another
    // thread may end the worker, and a job left out (stopping) is dropped outside the lock.
    std::unique_lock lock(queue_->mutex);
    if (queue_->stopping) {
        lock.unlock();
        job = nullptr;
        return;
    }
    queue_->jobs.push_back(std::move(job));
    queue_->wake.notify_one();
}

void Worker::run(const std::shared_ptr<Queue>& queue) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&] { return queue->stopping || !queue->jobs.empty(); });
            // Tested before the jobs, so a stopping worker leaves waiting ones unrun.
            if (queue->stopping) return;
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        // Runs with the lock released, so a job may itself post to this worker.
        job();
    }
}

}  // namespace sdk::detail
