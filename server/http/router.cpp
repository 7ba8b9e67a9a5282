/*
 * Picks the handler for a request by method and path, and gives handlers the means to read a
 * request and build a response. Routes are added under a lock to a fresh copy of the list, while
 * dispatch() matches against a list held by its own thread, so matching never walks a list that is
 * being changed. Query strings and form bodies share one parser and percent-decoder. Header
 * lookups compare names exactly, so names are lowered before they reach the map.
 */
#include "server/http/router.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace httpsrv {

namespace {
std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // signed char gives for bytes above 127.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    appendPercentDecoded(out, text, plusIsSpace);
    return out;
}

// Appends to what out already holds. Malformed escapes are kept as they stand rather than
// rejected: "%zz" and a trailing "%4" come out unchanged.
void appendPercentDecoded(std::string& out, std::string_view text, bool plusIsSpace) {
    // Decoding never lengthens the text, so this one reservation is enough.
    out.reserve(out.size() + text.size());
    size_t i = 0;
    while (i < text.size()) {
        // The run of bytes that stand for themselves goes in at once.
        size_t run = i;
        while (run < text.size() && text[run] != '%' && (!plusIsSpace || text[run] != '+')) ++run;
        out.append(text.data() + i, run - i);
        if (run == text.size()) return;
        i = run;
        char c = text[i];
        // Both digits must lie inside the text: for "%41" at i = 0, 2 < 3 holds. "%2F" gives 2 *
        // 16 + 15 = 47, a slash.
        if (c == '%' && i + 2 < text.size()) {
            int h = hexValue(text[i + 1]), l = hexValue(text[i + 2]);
            if (h >= 0 && l >= 0) {
                out += static_cast<char>(h * 16 + l);
                i += 3;
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
        ++i;
    }
}

// Splits on '&' and '=' before decoding, so an escaped "%26" or "%3D" stays part of a name or
// value. A repeated name keeps its last value: "a=1&&b&a=2" gives a = "2" and b = "", with the
// empty part skipped.
std::map<std::string, std::string> parseQuery(std::string_view query) {
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < query.size()) {
        size_t amp = query.find('&', i);
        if (amp == std::string_view::npos) amp = query.size();
        auto part = query.substr(i, amp - i);
        auto eq = part.find('=');
        if (!part.empty()) {
            if (eq == std::string_view::npos)
                out[percentDecode(part, true)] = "";
            else
                out[percentDecode(part.substr(0, eq), true)] =
                    percentDecode(part.substr(eq + 1), true);
        }
        i = amp + 1;
    }
    return out;
}

const std::string* HeaderMap::find(std::string_view lowerName) const {
    if (!many_.empty()) {
        auto it = many_.find(std::string(lowerName));
        return it == many_.end() ? nullptr : &entries_[it->second].second;
    }
    for (size_t i = 0; i < size_; ++i)
        if (entries_[i].first == lowerName) return &entries_[i].second;
    return nullptr;
}

// Returns the value for the name, adding an empty one if there is none. Adding a field may grow
// the vector and move its entries, so a reference from an earlier call must not be kept across
// another.
std::string& HeaderMap::operator[](std::string_view lowerName) {
    if (size_ < kScanned) {
        for (size_t i = 0; i < size_; ++i)
            if (entries_[i].first == lowerName) return entries_[i].second;
    } else {
        // Many fields are found by name, so a request of thousands costs no scan for each.
        if (many_.empty())
            for (size_t i = 0; i < size_; ++i) many_.emplace(entries_[i].first, i);
        if (auto it = many_.find(std::string(lowerName)); it != many_.end())
            return entries_[it->second].second;
        // The index is that of the slot filled just below, as size_ has not been raised yet.
        many_.emplace(std::string(lowerName), size_);
    }
    // Slots past size_ are left from earlier use and are taken again with their string buffers;
    // the vector grows only when none is left.
    if (size_ == entries_.size()) entries_.emplace_back();
    auto& e = entries_[size_++];
    e.first.assign(lowerName);
    e.second.clear();
    return e.second;
}

void HeaderMap::clearAndTrim() {
    size_t kept = 0;
    for (auto& e : entries_) kept += e.first.capacity() + e.second.capacity();
    // clear() alone may keep capacity for reuse, so one request with many or long headers would
    // pin its memory. Swapping with an empty vector frees it past 32 slots or 16 KiB of string
    // capacity.
    if (entries_.size() > 32 || kept > 16 * 1024) std::vector<Entry>().swap(entries_);
    clear();
}

namespace {
const std::string* findHeader(const Request& r, std::string_view name) {
    // A name already in lower case, the usual one, is looked up without making a copy.
    bool isLower =
        std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return isLower ? r.headers.find(name) : r.headers.find(lower(name));
}
}  // namespace

std::string Request::header(std::string_view name) const {
    auto* value = findHeader(*this, name);
    return value ? *value : std::string();
}

std::string Request::bearerToken() const { return std::string(bearerTokenView()); }

// The view points into the stored header value, so it must not outlive the request or a change to
// its headers. The scheme matches in any case; "bearer  abc " gives "abc", while a missing header,
// another scheme or a lone "Bearer" gives an empty view.
std::string_view Request::bearerTokenView() const {
    auto* found = headers.find("authorization");
    if (!found) return {};
    // Plain scans: find_first_of() and friends look each byte up in their set with a call.
    std::string_view value = *found;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t start = 0, end = value.size();
    while (start < end && blank(value[start])) ++start;
    while (end > start && blank(value[end - 1])) --end;
    size_t space = start;
    while (space < end && !blank(value[space])) ++space;
    if (space == end) return {};
    std::string_view scheme = value.substr(start, space - start);
    auto lowerChar = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (scheme.size() != 6 || !std::equal(scheme.begin(), scheme.end(), "bearer",
                                          [&](char a, char b) { return lowerChar(a) == b; }))
        return {};
    size_t from = space;
    while (from < end && blank(value[from])) ++from;
    return value.substr(from, end - from);
}

// A parameter that is absent and one that is present but empty both give an empty string.
std::string Request::param(std::string_view name) const {
    auto it = query.find(std::string(name));
    return it == query.end() ? std::string() : it->second;
}

std::map<std::string, std::string> Request::form() const { return parseQuery(body); }

Response Response::json(int status, const boost::json::value& body) {
    return Response{status, boost::json::serialize(body), "application/json", {}};
}

Response Response::text(int status, std::string body, std::string contentType) {
    return Response{status, std::move(body), std::move(contentType), {}};
}

Response Response::error(int status, std::string_view message) {
    return json(status, boost::json::object{{"error", message}});
}

void Router::add(std::string method, std::string pattern, Handler handler) {
    std::lock_guard lock(mutex_);
    // Copied, so a thread still holding the list before goes on reading it unchanged.
    auto routes = std::make_shared<Routes>(*routes_);
    routes->push_back({std::move(method), std::move(pattern), std::move(handler)});
    routes_ = std::move(routes);
    // Stored after routes_ is replaced, so a thread that sees this version and then takes the lock
    // finds a list at least as new.
    version_.store(server::nextSnapshotVersion(), std::memory_order_release);
}

const Router::Routes& Router::currentRoutes() const {
    return *server::threadSnapshot<Routes>(version_, [this] {
        std::lock_guard lock(mutex_);
        return routes_;
    });
}

// Wraps a handler that returns its response, so that the reply is made on the dispatching thread
// before dispatch() returns.
void Router::addSync(std::string method, std::string pattern, SyncHandler handler) {
    add(std::move(method), std::move(pattern),
        [handler = std::move(handler)](const Request& r, std::shared_ptr<Exchange> x) {
            x->reply(handler(r));
        });
}

const Router::Route* Router::match(const Routes& routes, const Request& request) {
    const Route* best = nullptr;
    int bestRank = -1;
    size_t bestLength = 0;
    for (auto& r : routes) {
        if (r.method != "*" && r.method != request.method) continue;
        const std::string& p = r.pattern;
        int rank = -1;
        if (!p.empty() && p.front() == '*') {
            std::string_view suffix(p.c_str() + 1);
            // The size check comes first because the subtraction would wrap for a path shorter
            // than the suffix, and compare() throws on a start past the end. A lone "*" has an
            // empty suffix and so matches every path.
            if (request.path.size() >= suffix.size() &&
                request.path.compare(request.path.size() - suffix.size(), suffix.size(), suffix) ==
                    0)
                rank = 0;
        } else if (p.size() >= 2 && p.back() == '*') {
            std::string_view prefix(p.data(), p.size() - 1);
            if (request.path.compare(0, prefix.size(), prefix) == 0) rank = 1;
        } else if (p == request.path) {
            rank = 2;
        }
        if (rank < 0) continue;
        if (rank > bestRank || (rank == bestRank && p.size() > bestLength)) {
            best = &r;
            bestRank = rank;
            bestLength = p.size();
        }
    }
    return best;
}

bool Router::dispatch(const Request& request, const std::shared_ptr<Exchange>& exchange) const {
    // The handler is copied: the thread's list may be replaced while it runs (by a dispatch of
    // another router's on this thread).
    auto* r = match(currentRoutes(), request);
    // Nothing has been sent on the exchange here, so on false the answer is left to the caller.
    if (!r) return false;
    Handler handler = r->handler;
    handler(request, exchange);
    return true;
}

}  // namespace httpsrv
