#pragma once
// Web requests on libcurl's multi interface. A request is created, optionally
// configured, then sent; the engine's WebClient moves every transfer a little
// each frame (EarlyUpdate) and never waits for the network unless told to, so
// no request blocks a frame. Routines wait by polling, as the game does:
//
//   auto req = net::WebRequest::get(url).send();
//   co_await net::untilDone(req);                 // checks isDone() every 0.1 s
//   if (req.result() == net::RequestResult::ConnectionError) logWarning(req.error());
//   else use(req.text());                          // a 404's body is still there
//
// Protocols: http, https and file (redirects follow to http and https only).
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/routine.h"
#include "engine/net/picture.h"

namespace engine::net {

enum class RequestResult {
    InProgress,           // not sent yet, or under way
    Success,              // a reply with a status below 400 (or a file read)
    ConnectionError,      // no reply: refused, unreachable, timed out, aborted
    ProtocolError,        // a reply with status >= 400; its body is still available
    DataProcessingError,  // a reply whose data could not be used (e.g. not a picture)
};

struct FormField {
    std::string name, value;
};

struct FilePart {
    std::string fieldName, fileName, mimeType;
    std::vector<std::uint8_t> bytes;
};

namespace detail {
struct RequestState;
}

class WebRequest {
  public:
    // An invalid handle (isValid() false).
    WebRequest() = default;

    // GET the URL; the reply body becomes text().
    static WebRequest get(std::string url);
    // POST the fields URL-encoded (application/x-www-form-urlencoded), in order.
    static WebRequest postForm(std::string url, std::vector<FormField> fields);
    // POST the fields and one file as multipart/form-data.
    static WebRequest postMultipart(std::string url, std::vector<FormField> fields, FilePart file);
    // GET a PNG or JPEG picture; on success picture() holds it decoded.
    static WebRequest getTexture(std::string url);

    // Gives up after this many seconds in all (0, the default, = never).
    WebRequest& setTimeout(double seconds);
    // Gives up connecting after this many seconds (0 = libcurl's default).
    WebRequest& setConnectTimeout(double seconds);
    WebRequest& setHeader(std::string name, std::string value);
    // Starts the transfer on the current engine's WebClient (once; later calls do nothing).
    WebRequest& send();
    // Stops a transfer under way; it ends as a ConnectionError "Request aborted".
    void abort();

    bool isValid() const { return state_ != nullptr; }
    const std::string& url() const;
    bool isDone() const;
    RequestResult result() const;
    // The HTTP status of the reply (0 without one).
    long responseCode() const;
    // "" on success; libcurl's message for connection errors ("Couldn't connect
    // to server"); the status line for protocol errors ("HTTP/1.1 404 Not Found").
    const std::string& error() const;
    // The reply body.
    const std::string& text() const;
    // The decoded picture of a texture request (empty otherwise).
    const Picture& picture() const;
    // A reply header by case-insensitive name ("" when absent).
    std::string responseHeader(std::string_view name) const;

    bool operator==(const WebRequest& o) const { return state_ == o.state_; }

  private:
    friend class WebClient;
    explicit WebRequest(std::shared_ptr<detail::RequestState> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::RequestState> state_;
};

// Waits until the request is done, checking every `interval` scaled seconds.
inline PollEvery untilDone(WebRequest request, double interval = 0.1) {
    return PollEvery{interval, [request] { return !request.isValid() || request.isDone(); }};
}

// The engine's transfer pump (a per-engine service).
class WebClient : public FrameSystem {
  public:
    explicit WebClient(Engine& engine);
    ~WebClient() override;
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // The current engine's client.
    static WebClient& get();

    // Transfers under way.
    size_t activeCount() const;
    // How long one frame may wait for network activity while transfers are
    // under way (seconds; 0, the default, = never wait). Headless runs that
    // step frames faster than real time set a few milliseconds so the network
    // keeps pace with the fixed clock; the wait ends at the first activity.
    void setFrameWait(double seconds) { frameWait_ = seconds < 0 ? 0 : seconds; }
    double frameWait() const { return frameWait_; }
    // Replays that must come out the same on every run (the screen catalogue) have every
    // transfer finish in the frame that first sees it under way, however busy the machine:
    // the frame waits for the answers, up to this many seconds of real time each (0, the
    // default, = off). A reply then lands on the same frame every run.
    void setSettleEachFrame(double maxSeconds) { settleSeconds_ = maxSeconds < 0 ? 0 : maxSeconds; }

    // Moves the transfers along (called by the frame loop).
    void tick(FramePhase phase) override;

  private:
    friend class WebRequest;
    void start(const std::shared_ptr<detail::RequestState>& state);
    void abort(detail::RequestState& state);
    void collectFinished();

    Engine& engine_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    double frameWait_ = 0;
    double settleSeconds_ = 0;
};

}  // namespace engine::net
