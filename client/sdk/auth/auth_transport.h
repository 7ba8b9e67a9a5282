#pragma once
// Internal: how the sign-in clients reach the sign-in service (in this process
// or over HTTP), and small helpers they share.
#include <boost/json.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/task.h"
#include "sdk/db/http_call.h"

namespace sdk::auth::detail {

struct CallReply {
    int status = 0;  // 0: the service did not answer
    boost::json::object body;
    std::string transportError;
    bool ok() const { return status == 200; }
    bool networkError() const { return status == 0; }
    std::string code() const;
    // A readable message for a failed call.
    std::string message() const;
    std::string text(const char* key) const;
};

class Transport {
  public:
    virtual ~Transport() = default;
    // Blocking; thread-safe.
    virtual CallReply call(std::string_view method, const boost::json::object& args,
                           const std::string& bearer = {}) = 0;
    virtual bool inProcess() const = 0;

    // Runs fn off the main thread (in process: at once) and completes a task with its value;
    // fn throwing std::runtime_error faults the task with the message.
    // fn runs on this transport's worker, so it may use its owner through a plain pointer:
    // the owner calls stop() first thing in its destructor. fn must hold no owning
    // reference to the owner (the worker would then be destroyed on its own thread).
    template <class T>
    engine::Task<T> run(std::function<T()> fn);
    // Finishes the running call, drops the queued ones and joins the worker. Idempotent.
    void stop() {
        if (worker_) worker_->stop();
    }

  private:
    std::unique_ptr<sdk::detail::Worker> worker_;
};

std::shared_ptr<Transport> makeTransport(const std::string& url, double timeoutSeconds);

// Reads a JSON object kept in a device file ({} when missing or unreadable).
boost::json::object readDeviceFile(const std::string& file);
// Replaces the file atomically (temp file + rename), readable by this user only.
bool writeDeviceFile(const std::string& file, const boost::json::object& content);

template <class T>
engine::Task<T> Transport::run(std::function<T()> fn) {
    engine::TaskSource<T> source;
    auto job = [source, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                fn();
                source.setResult();
            } else {
                source.setResult(fn());
            }
        } catch (const std::exception& e) {
            source.setError(e.what());
        }
    };
    if (inProcess()) {
        job();
    } else {
        if (!worker_) worker_ = std::make_unique<sdk::detail::Worker>();
        worker_->post(std::move(job));
    }
    return source.task();
}

}  // namespace sdk::auth::detail
