#pragma once
// Internal: blocking HTTP calls for the service clients, made on their own
// background threads (never the main thread), and a one-thread work queue.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sdk::detail {

struct HttpReply {
    int status = 0;  // 0 when no answer came (network error)
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string error;                           // the transport's error text when status is 0
    bool networkError() const { return status == 0; }
};

struct HttpCall {
    std::string method = "GET";
    std::string url;
    std::map<std::string, std::string> headers;
    std::string body;
    double timeoutSeconds = 15;
};

// Lets another thread abort a call in progress (its socket is shut down at once).
class CallControl {
  public:
    void cancel();
    bool canceled() const { return canceled_.load(); }
    void reset() { canceled_ = false; }

  private:
    friend struct CallSockets;
    std::mutex mutex_;
    int socket_ = -1;
    std::atomic<bool> canceled_{false};
};

// Performs one request and waits for the whole answer.
HttpReply httpCall(const HttpCall& call, CallControl* control = nullptr);

// Opens an event stream; onData gets each chunk as it arrives and returns false to stop.
// Returns when the stream ends, onData stops it, or control is canceled.
HttpReply httpStream(const HttpCall& call, const std::function<bool(std::string_view)>& onData,
                     CallControl& control);

// Runs jobs one after another on its own thread.
//
// Ownership contract: a job never holds an owning reference to the object that owns the
// worker (capture a plain pointer; the owner stops the worker in its destructor before its
// other members go). So the worker is always stopped and joined by another thread. Should a
// job nevertheless end up destroying its own worker, the thread is let go instead of joining
// itself (which would throw), and an error is logged.
class Worker {
  public:
    Worker();
    ~Worker();  // finishes the running job, drops the rest
    void post(std::function<void()> job);
    // The same as destruction: finishes the running job, drops the rest, joins. Idempotent.
    void stop();

  private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<Queue>& queue);
    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

}  // namespace sdk::detail
