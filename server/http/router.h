#pragma once
// Routes of the HTTP server. Every service of `tarvolo serve` registers its
// handlers here; no Beast or Asio type appears in this header.
//
//   router.addSync("POST", "/SLOTs/PHP/jackpot.php", [](const httpsrv::Request& r) {
//       return httpsrv::Response::text(200, "ok");
//   });
//   router.add("GET", "/files/*", [](const httpsrv::Request& r, std::shared_ptr<httpsrv::Exchange>
//   x) {
//       x->reply(httpsrv::Response::json(200, {{"path", r.path}}));   // later, from any thread
//   });
//
// Matching: an exact path beats a prefix pattern ("/a/*", the longest wins), which
// beats a suffix pattern ("*.json"); method "*" matches every method. Handlers run
// on a server thread: reply at once, or keep the exchange and reply from any thread.
// A handler must not block; hand slow work to another thread. Unmatched requests get
// 404 with a JSON error body.
#include <atomic>
#include <boost/json.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/thread_snapshot.h"

namespace httpsrv {

// The fields of a request by lower-case name, a field given again holding its last value. A
// connection keeps one from request to request: clear() keeps the entries' room, so the same
// fields again allocate nothing.
class HeaderMap {
  public:
    using Entry = std::pair<std::string, std::string>;
    // The value of the field named `lowerName`, or nullptr.
    const std::string* find(std::string_view lowerName) const;
    // The value of the field named `lowerName`, added empty when absent.
    std::string& operator[](std::string_view lowerName);
    void clear() {
        size_ = 0;
        many_.clear();
    }
    // clear() that also gives back the room of large or many fields.
    void clearAndTrim();
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const {
        return entries_.begin() + static_cast<std::ptrdiff_t>(size_);
    }

  private:
    static constexpr size_t kScanned = 16;  // found by a scan up to this many fields
    std::vector<Entry> entries_;            // the first size_ are in use
    size_t size_ = 0;
    std::unordered_map<std::string, size_t> many_;  // by name, past kScanned fields
};

struct Request {
    std::string method;                        // "GET"
    std::string target;                        // as sent: "/a/b.json?auth=x"
    std::string path;                          // percent-decoded path: "/a/b.json"
    std::map<std::string, std::string> query;  // decoded names and values
    HeaderMap headers;                         // lower-case names
    std::string body;
    std::string remoteAddress;

    // The header's value ("" when absent); name in any letter case.
    std::string header(std::string_view name) const;
    // The token of an "Authorization: Bearer <token>" header, the scheme in any letter case
    // ("" when there is none).
    std::string bearerToken() const;
    // bearerToken() as a view into the header's value.
    std::string_view bearerTokenView() const;
    // The query parameter's value ("" when absent).
    std::string param(std::string_view name) const;
    // The form fields of an application/x-www-form-urlencoded body.
    std::map<std::string, std::string> form() const;
};

struct Response {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;

    static Response json(int status, const boost::json::value& body);
    static Response text(int status, std::string body,
                         std::string contentType = "text/plain; charset=utf-8");
    // {"error": message} with the status.
    static Response error(int status, std::string_view message);
};

// One request being answered. Thread-safe; calls after the connection closed are ignored.
class Exchange {
  public:
    virtual ~Exchange() = default;
    // Sends the one response.
    virtual void reply(Response response) = 0;
    // Starts a streamed response (e.g. text/event-stream): the status and headers now,
    // then send() pieces of body until end().
    virtual void beginStream(int status,
                             std::vector<std::pair<std::string, std::string>> headers) = 0;
    virtual void send(std::string piece) = 0;
    // send() of bytes shared with other exchanges (one event written to many streams).
    virtual void sendShared(std::shared_ptr<const std::string> piece) { send(*piece); }
    virtual void end() = 0;
    // Runs fn once when the connection closes (at once if it already has).
    virtual void onClosed(std::function<void()> fn) = 0;
    virtual bool isClosed() const = 0;
    // Runs fn on this exchange's thread after `seconds`, unless it has closed by then.
    virtual void schedule(double seconds, std::function<void()> fn) = 0;
    // Bytes accepted by send() but not yet written to the peer.
    virtual size_t queuedBytes() const = 0;
};

using Handler = std::function<void(const Request&, std::shared_ptr<Exchange>)>;
using SyncHandler = std::function<Response(const Request&)>;

class Router {
  public:
    // Registers a handler; pattern is "/exact/path", "/prefix/*" or "*.suffix".
    void add(std::string method, std::string pattern, Handler handler);
    // Registers a handler that answers at once with its return value.
    void addSync(std::string method, std::string pattern, SyncHandler handler);
    // Runs the matching handler; false when nothing matched.
    bool dispatch(const Request& request, const std::shared_ptr<Exchange>& exchange) const;

  private:
    struct Route {
        std::string method;
        std::string pattern;
        Handler handler;
    };
    using Routes = std::vector<Route>;
    static const Route* match(const Routes& routes, const Request& request);
    // The routes as this thread saw them last, fetched again only when they have changed: a
    // request takes no lock that the network threads share. Valid until the thread's next call.
    const Routes& currentRoutes() const;
    mutable std::mutex mutex_;
    std::shared_ptr<const Routes> routes_ = std::make_shared<const Routes>();  // replaced by add()
    // Changes with routes_ (see thread_snapshot.h); never 0, which no thread has seen.
    std::atomic<uint64_t> version_{server::nextSnapshotVersion()};
};

// Percent-decoding ("+" as space when `plusIsSpace`); nullopt-free: bad escapes stay as they are.
std::string percentDecode(std::string_view text, bool plusIsSpace);
// percentDecode() appended to `out`.
void appendPercentDecoded(std::string& out, std::string_view text, bool plusIsSpace);
std::map<std::string, std::string> parseQuery(std::string_view query);

}  // namespace httpsrv
