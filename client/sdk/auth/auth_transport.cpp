/*
 * Carries sign-in calls either to a service object in this process or over HTTP, and keeps small
 * JSON files on the device. makeTransport picks the route from the url, and both routes return a
 * CallReply, so callers handle failures the same way. LocalTransport looks up its service on each
 * call, which lets useInProcessService redirect clients that already exist. The file helpers
 * report trouble through the log and their return value.
 */
#include "sdk/auth/auth_transport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/core/log.h"
#include "server/auth/auth_api.h"

namespace sdk::auth::detail {

namespace {
// A service of this process that the local clients use instead of their own (a server this
// process runs), so their tokens are the ones that server's other services accept.
std::atomic<authsvc::AuthService*> sharedService{nullptr};

// The in-process sign-in service every local client of this process shares.
authsvc::AuthService& localService() {
    if (auto* shared = sharedService.load()) return *shared;
    // Built on the first call that finds no shared service, and then kept for the process. If
    // opening throws, the static stays uninitialized and the next call tries again; inside
    // Transport::run the exception becomes a task error.
    static std::unique_ptr<authsvc::AuthService> service = [] {
        std::string error;
        authsvc::AuthOptions options;
        options.webClientIds.clear();  // the in-process service serves only this process
        auto s = authsvc::AuthService::open(options, &error);
        if (!s) throw std::runtime_error("in-process sign-in service: " + error);
        return s;
    }();
    return *service;
}

class LocalTransport : public Transport {
  public:
    CallReply call(std::string_view method, const boost::json::object& args,
                   const std::string& bearer) override {
        auto reply = authsvc::handleAuthApi(localService(), method, args, bearer);
        return {reply.status, std::move(reply.body), {}};
    }
    bool inProcess() const override { return true; }
};

class RemoteTransport : public Transport {
  public:
    // Trailing slashes are removed, so a url ending in "//" still joins cleanly with the
    // "/auth/v1/" prefix in call().
    RemoteTransport(std::string url, double timeout) : url_(std::move(url)), timeout_(timeout) {
        while (!url_.empty() && url_.back() == '/') url_.pop_back();
    }
    CallReply call(std::string_view method, const boost::json::object& args,
                   const std::string& bearer) override {
        sdk::detail::HttpCall c;
        c.method = "POST";
        c.url = url_ + "/auth/v1/" + std::string(method);
        c.headers["Content-Type"] = "application/json";
        if (!bearer.empty()) c.headers["Authorization"] = "Bearer " + bearer;
        c.body = boost::json::serialize(args);
        c.timeoutSeconds = timeout_;
        auto r = sdk::detail::httpCall(c);
        CallReply out;
        out.status = r.status;
        out.transportError = r.error;
        // A reply that is not a JSON object leaves the body empty but keeps its status. A 502 with
        // an HTML page thus reads "The sign-in service answered 502" in message().
        if (!r.networkError()) {
            boost::system::error_code ec;
            auto v = boost::json::parse(r.body, ec);
            if (!ec && v.is_object()) out.body = std::move(v.as_object());
        }
        return out;
    }
    bool inProcess() const override { return false; }

  private:
    std::string url_;
    double timeout_;
};
}  // namespace

std::string CallReply::text(const char* key) const {
    auto* v = body.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::string CallReply::code() const {
    auto* e = body.if_contains("error");
    // Without an error object, status 0 means no answer came and gives NETWORK_ERROR; other
    // statuses give UNKNOWN.
    if (!e || !e->is_object()) return networkError() ? "NETWORK_ERROR" : "UNKNOWN";
    auto* c = e->as_object().if_contains("code");
    return c && c->is_string() ? std::string(c->get_string()) : "UNKNOWN";
}

std::string CallReply::message() const {
    if (networkError()) return "The sign-in service is unreachable: " + transportError;
    auto* e = body.if_contains("error");
    if (e && e->is_object()) {
        auto* m = e->as_object().if_contains("message");
        if (m && m->is_string()) return std::string(m->get_string());
    }
    return "The sign-in service answered " + std::to_string(status);
}

std::shared_ptr<Transport> makeTransport(const std::string& url, double timeoutSeconds) {
    if (url.empty()) return std::make_shared<LocalTransport>();
    return std::make_shared<RemoteTransport>(url, timeoutSeconds);
}

boost::json::object readDeviceFile(const std::string& file) {
    if (file.empty()) return {};
    std::ifstream in(file);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    boost::system::error_code ec;
    auto v = boost::json::parse(ss.str(), ec);
    // An empty or damaged file ends here too, and the caller sees the same {} as for a missing
    // one.
    if (ec || !v.is_object()) {
        engine::logWarning("device file " + file + " is unreadable; starting without it");
        return {};
    }
    return v.as_object();
}

bool writeDeviceFile(const std::string& file, const boost::json::object& content) {
    // An empty name means nothing is to be kept, which counts as success.
    if (file.empty()) return true;
    std::string tmp = file + ".tmp";
    // The content can include a refresh token, hence owner-only access. The temporary file sits
    // beside the target because rename replaces atomically only within one file system.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        engine::logError("cannot write device file " + file);
        return false;
    }
    std::string text = boost::json::serialize(content);
    // A short write counts as a failure. The fsync comes before the rename so that the new name
    // does not point to data that has not been flushed.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              ::fsync(fd) == 0;
    ::close(fd);
    // The target is touched only by the rename, so after a failure its previous content is still
    // there.
    if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) {
        engine::logError("cannot write device file " + file);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace sdk::auth::detail

namespace sdk::auth {

// Affects the next call of each local transport. Sessions already held by clients are not changed,
// so their tokens still come from the earlier service.
void useInProcessService(authsvc::AuthService* service) { detail::sharedService.store(service); }

}  // namespace sdk::auth
