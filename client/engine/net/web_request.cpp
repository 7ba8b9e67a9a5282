#include "engine/net/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/net/picture_codec.h"

namespace engine::net {

namespace detail {

struct RequestState {
    enum class Kind { Get, Form, Multipart, Texture };
    Kind kind = Kind::Get;
    std::string url;
    std::vector<FormField> fields;
    FilePart file;
    std::vector<std::pair<std::string, std::string>> headers;
    double timeout = 0, connectTimeout = 0;

    bool sent = false;
    bool done = false;
    RequestResult result = RequestResult::InProgress;
    long code = 0;
    std::string error, body, statusLine;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    Picture picture;

    // While in flight:
    WebClient* client = nullptr;
    CURL* easy = nullptr;
    curl_mime* mime = nullptr;
    curl_slist* headerList = nullptr;
};

}  // namespace detail

using detail::RequestState;

namespace {

const std::string emptyText;
const Picture emptyPicture;

size_t onBody(char* data, size_t size, size_t count, void* user) {
    static_cast<RequestState*>(user)->body.append(data, size * count);
    return size * count;
}

std::string trimLine(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return std::string(s);
}

// Keeps the status line and headers of the last response (redirects and
// interim replies each start a new block).
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<RequestState*>(user);
    std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        s->statusLine = trimLine(line);
        s->responseHeaders.clear();
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        s->responseHeaders.emplace_back(trimLine(line.substr(0, colon)),
                                        trimLine(line.substr(colon + 1)));
    }
    return size * count;
}

const char* reasonPhrase(long code) {
    switch (code) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

// "HTTP/1.1 404 Not Found"; a status line without its reason phrase (HTTP/2) gets the standard one.
std::string protocolErrorText(const RequestState& s) {
    std::string line = s.statusLine.empty() ? "HTTP/1.1 " + std::to_string(s.code) : s.statusLine;
    size_t first = line.find(' ');
    bool hasReason = first != std::string::npos && line.find(' ', first + 1) != std::string::npos;
    if (!hasReason && *reasonPhrase(s.code)) line += std::string(" ") + reasonPhrase(s.code);
    return line;
}

std::string encodeSpaces(const std::string& url) {
    std::string out;
    for (char c : url) {
        if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return out;
}

std::string formBody(CURL* easy, const std::vector<FormField>& fields) {
    std::string body;
    for (const auto& f : fields) {
        if (!body.empty()) body += '&';
        char* n = curl_easy_escape(easy, f.name.data(), int(f.name.size()));
        char* v = curl_easy_escape(easy, f.value.data(), int(f.value.size()));
        body += n ? n : "";
        body += '=';
        body += v ? v : "";
        curl_free(n);
        curl_free(v);
    }
    return body;
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::shared_ptr<RequestState> make(RequestState::Kind kind, std::string url) {
    auto s = std::make_shared<RequestState>();
    s->kind = kind;
    s->url = std::move(url);
    return s;
}

}  // namespace

// ---- WebRequest

WebRequest WebRequest::get(std::string url) {
    return WebRequest(make(RequestState::Kind::Get, std::move(url)));
}

WebRequest WebRequest::postForm(std::string url, std::vector<FormField> fields) {
    auto s = make(RequestState::Kind::Form, std::move(url));
    s->fields = std::move(fields);
    return WebRequest(s);
}

WebRequest WebRequest::postMultipart(std::string url, std::vector<FormField> fields,
                                     FilePart file) {
    auto s = make(RequestState::Kind::Multipart, std::move(url));
    s->fields = std::move(fields);
    s->file = std::move(file);
    return WebRequest(s);
}

WebRequest WebRequest::getTexture(std::string url) {
    return WebRequest(make(RequestState::Kind::Texture, std::move(url)));
}

WebRequest& WebRequest::setTimeout(double seconds) {
    if (state_) state_->timeout = seconds;
    return *this;
}

WebRequest& WebRequest::setConnectTimeout(double seconds) {
    if (state_) state_->connectTimeout = seconds;
    return *this;
}

WebRequest& WebRequest::setHeader(std::string name, std::string value) {
    if (state_) state_->headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

WebRequest& WebRequest::send() {
    if (!state_ || state_->sent) return *this;
    state_->sent = true;
    WebClient::get().start(state_);
    return *this;
}

void WebRequest::abort() {
    if (state_ && state_->client) state_->client->abort(*state_);
}

const std::string& WebRequest::url() const { return state_ ? state_->url : emptyText; }
bool WebRequest::isDone() const { return state_ && state_->done; }
RequestResult WebRequest::result() const {
    return state_ ? state_->result : RequestResult::InProgress;
}
long WebRequest::responseCode() const { return state_ ? state_->code : 0; }
const std::string& WebRequest::error() const { return state_ ? state_->error : emptyText; }
const std::string& WebRequest::text() const { return state_ ? state_->body : emptyText; }
const Picture& WebRequest::picture() const { return state_ ? state_->picture : emptyPicture; }

std::string WebRequest::responseHeader(std::string_view name) const {
    if (!state_) return {};
    auto lower = [](std::string_view s) {
        std::string out(s);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return out;
    };
    std::string wanted = lower(name);
    for (const auto& [key, value] : state_->responseHeaders)
        if (lower(key) == wanted) return value;
    return {};
}

// ---- WebClient

struct WebClient::Impl {
    CURLM* multi = nullptr;
    std::unordered_map<CURL*, std::shared_ptr<RequestState>> active;
};

namespace {

void release(RequestState& s) {
    if (s.easy) curl_easy_cleanup(s.easy);
    if (s.mime) curl_mime_free(s.mime);
    if (s.headerList) curl_slist_free_all(s.headerList);
    s.easy = nullptr;
    s.mime = nullptr;
    s.headerList = nullptr;
    s.client = nullptr;
}

void endAs(RequestState& s, RequestResult result, std::string error) {
    s.result = result;
    s.error = std::move(error);
    s.done = true;
}

// Judges a finished transfer: connection error, HTTP error status, unusable data, or success.
void judge(RequestState& s, CURLcode code) {
    if (code != CURLE_OK) {
        endAs(s, RequestResult::ConnectionError, curl_easy_strerror(code));
        return;
    }
    curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &s.code);
    if (s.code >= 400) {
        endAs(s, RequestResult::ProtocolError, protocolErrorText(s));
        return;
    }
    if (s.kind == RequestState::Kind::Texture) {
        std::string why;
        auto picture = decodePicture(s.body, &why);
        if (!picture) {
            endAs(s, RequestResult::DataProcessingError, "Data Processing Error: " + why);
            return;
        }
        s.picture = std::move(*picture);
    }
    endAs(s, RequestResult::Success, "");
}

}  // namespace

WebClient::WebClient(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    globalInit();
    impl_->multi = curl_multi_init();
    engine_.addSystem(FramePhase::EarlyUpdate, this);
}

WebClient::~WebClient() {
    engine_.removeSystem(this);
    for (auto& [easy, state] : impl_->active) {
        curl_multi_remove_handle(impl_->multi, easy);
        release(*state);
        endAs(*state, RequestResult::ConnectionError, "Request aborted");
    }
    impl_->active.clear();
    curl_multi_cleanup(impl_->multi);
}

WebClient& WebClient::get() { return Engine::current().service<WebClient>(); }

size_t WebClient::activeCount() const { return impl_->active.size(); }

void WebClient::start(const std::shared_ptr<RequestState>& state) {
    RequestState& s = *state;
    CURL* easy = curl_easy_init();
    if (!easy || !impl_->multi) {
        if (easy) curl_easy_cleanup(easy);
        endAs(s, RequestResult::ConnectionError, "Out of memory");
        return;
    }
    s.easy = easy;
    s.client = this;
    curl_easy_setopt(easy, CURLOPT_URL, encodeSpaces(s.url).c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &s);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Tarvolo/" TARVOLO_VERSION_TEXT);
    if (s.timeout > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(s.timeout * 1000));
    if (s.connectTimeout > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(s.connectTimeout * 1000));

    switch (s.kind) {
        case RequestState::Kind::Get:
        case RequestState::Kind::Texture:
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        case RequestState::Kind::Form: {
            std::string body = formBody(easy, s.fields);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
            break;
        }
        case RequestState::Kind::Multipart: {
            s.mime = curl_mime_init(easy);
            for (const auto& f : s.fields) {
                curl_mimepart* part = curl_mime_addpart(s.mime);
                curl_mime_name(part, f.name.c_str());
                curl_mime_data(part, f.value.data(), f.value.size());
            }
            curl_mimepart* part = curl_mime_addpart(s.mime);
            curl_mime_name(part, s.file.fieldName.c_str());
            curl_mime_data(part, reinterpret_cast<const char*>(s.file.bytes.data()),
                           s.file.bytes.size());
            curl_mime_filename(part, s.file.fileName.c_str());
            curl_mime_type(part, s.file.mimeType.empty() ? "application/octet-stream"
                                                         : s.file.mimeType.c_str());
            curl_easy_setopt(easy, CURLOPT_MIMEPOST, s.mime);
            break;
        }
    }
    // No "Expect: 100-continue" round trip: bodies go out at once.
    s.headerList = curl_slist_append(s.headerList, "Expect:");
    for (const auto& [name, value] : s.headers)
        s.headerList = curl_slist_append(s.headerList, (name + ": " + value).c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, s.headerList);

    if (CURLMcode rc = curl_multi_add_handle(impl_->multi, easy); rc != CURLM_OK) {
        release(s);
        endAs(s, RequestResult::ConnectionError, curl_multi_strerror(rc));
        return;
    }
    impl_->active.emplace(easy, state);
}

void WebClient::abort(RequestState& s) {
    auto it = impl_->active.find(s.easy);
    if (it == impl_->active.end()) return;
    auto keep = it->second;
    curl_multi_remove_handle(impl_->multi, s.easy);
    impl_->active.erase(it);
    release(s);
    endAs(s, RequestResult::ConnectionError, "Request aborted");
}

void WebClient::collectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode code = msg->data.result;
        auto it = impl_->active.find(easy);
        if (it == impl_->active.end()) continue;
        auto state = it->second;
        impl_->active.erase(it);
        curl_multi_remove_handle(impl_->multi, easy);
        judge(*state, code);
        release(*state);
    }
}

void WebClient::tick(FramePhase) {
    if (impl_->active.empty()) return;
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    collectFinished();
    if (settleSeconds_ > 0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(settleSeconds_);
        while (!impl_->active.empty() && std::chrono::steady_clock::now() < deadline) {
            curl_multi_poll(impl_->multi, nullptr, 0, 50, nullptr);
            curl_multi_perform(impl_->multi, &running);
            collectFinished();
        }
        return;
    }
    if (frameWait_ <= 0 || impl_->active.empty()) return;
    curl_multi_poll(impl_->multi, nullptr, 0, int(frameWait_ * 1000 + 0.5), nullptr);
    curl_multi_perform(impl_->multi, &running);
    collectFinished();
}

}  // namespace engine::net
