/*
 * Obtains short links from the link service over HTTP and passes links that opened the application
 * to listeners. A request starts with the signed-in user's token; the continuation then puts it in
 * the headers and posts the HTTP call to the worker, whose job settles the task with the short
 * link or an error text. Received links take a separate path, through a handler that is installed
 * in the application while listeners exist.
 */
#include "sdk/links/dynamic_links.h"

#include <boost/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/application.h"
#include "sdk/auth/auth.h"
#include "sdk/db/http_call.h"

namespace sdk::links {
namespace {

// Percent-encodes byte by byte, so a multi-byte UTF-8 character becomes several escapes. The
// unsigned type keeps both table indexes within 0 to 15: '/' is 0x2F, giving hex[2] and hex[15],
// so "%2F".
std::string formEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Picks the most specific message there is: the network error, then the "error" string of a JSON
// body, then the bare status, such as "The link service answered 503" when the body is not JSON.
std::string serviceError(const sdk::detail::HttpReply& r) {
    if (r.networkError()) return "The link service is unreachable: " + r.error;
    boost::system::error_code ec;
    auto v = boost::json::parse(r.body, ec);
    if (!ec && v.is_object())
        if (auto* e = v.as_object().if_contains("error"); e && e->is_string())
            return std::string(e->as_string());
    return "The link service answered " + std::to_string(r.status);
}

}  // namespace

DynamicLinks& DynamicLinks::defaultInstance() {
    static DynamicLinks links;
    return links;
}

// Constructor and destructor are defined here because the header only forward-declares Worker, and
// unique_ptr needs the complete type to delete it.
DynamicLinks::DynamicLinks() : worker_(std::make_unique<detail::Worker>()) {}
DynamicLinks::~DynamicLinks() { worker_->stop(); }

engine::Task<ShortDynamicLink> DynamicLinks::getShortLinkAsync(
    const DynamicLinkComponents& components, const DynamicLinkOptions&) {
    engine::TaskSource<ShortDynamicLink> done;
    auto user = sdk::auth::Auth::defaultInstance().currentUser();
    if (!user) return engine::Task<ShortDynamicLink>::fromError("No user is signed in");
    sdk::detail::HttpCall call;
    call.method = "POST";
    call.url = components.domainUriPrefix + "/shortLinks";
    call.headers["Content-Type"] = "application/x-www-form-urlencoded";
    call.body = "longLink=" + formEncode(components.link) +
                "&androidPackageName=" + formEncode(components.androidParameters.packageName) +
                "&iosBundleId=" + formEncode(components.iOSParameters.bundleId);
    auto* worker = worker_.get();
    // The callbacks hold copies of done and call, since both outlive this function's locals. The
    // lambda is mutable because the token is added to its own copy of the call.
    user->tokenAsync(false).then([done, call, worker](const engine::Task<std::string>& t) mutable {
        if (!t.isCompleted()) return void(done.setError("No id token: " + t.error()));
        call.headers["Authorization"] = "Bearer " + t.result();
        worker->post([done, call]() mutable {
            auto reply = sdk::detail::httpCall(call);
            // Only 200 counts as success; any other status, 201 included, fails the task.
            if (reply.status != 200) return void(done.setError(serviceError(reply)));
            boost::system::error_code ec;
            auto v = boost::json::parse(reply.body, ec);
            const boost::json::value* link =
                !ec && v.is_object() ? v.as_object().if_contains("shortLink") : nullptr;
            if (!link || !link->is_string())
                return void(done.setError("The link service sent no short link"));
            done.setResult(ShortDynamicLink{std::string(link->as_string())});
        });
    });
    return done.task();
}

int DynamicLinks::ReceivedEvent::addListener(std::function<void(const ReceivedDynamicLink&)> fn) {
    // The listener goes in before the handler, so a link the application was holding finds
    // somebody to receive it.
    const int id = event_.addListener(std::move(fn));
    // The current engine's application hands its opened links to the listeners.
    engine::Application::get().setLinkHandler(
        [this](const std::string& url) { event_.invoke(ReceivedDynamicLink{url}); });
    return id;
}

void DynamicLinks::ReceivedEvent::removeListener(int id) {
    event_.removeListener(id);
    // With nobody listening, links wait in the application for the next listener.
    if (event_.listenerCount() == 0 && engine::Engine::exists())
        engine::Application::get().setLinkHandler({});
}

}  // namespace sdk::links
