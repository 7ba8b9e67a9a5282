/*
 * Serves HTTP on a loopback port from one background thread and decodes the request bodies that
 * tests want to inspect. The constructor binds and listens before it starts the thread, which then
 * accepts a connection, records the request, asks the handler for an answer and closes. The
 * recorded requests are shared with the test thread under a mutex. Shutdown sets a flag, wakes the
 * blocked accept with a connection of its own and joins the thread. A handler that waits at a Gate
 * therefore holds up every later request, and the shutdown too.
 */
#include "net_test_server.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

namespace testing_net {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// The acceptor is built from io and must be destroyed before it, which this member order ensures.
struct TestHttpServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::atomic<bool> stopping{false};
};

TestHttpServer::TestHttpServer(Handler handler)
    : handler_(std::move(handler)), impl_(std::make_unique<Impl>()) {
    // Port 0 lets the system pick a free port; the real number is read back after listening.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    // Started last, because run() uses the acceptor at once. Clients can connect as soon as the
    // constructor returns, since the socket is already listening.
    thread_ = std::thread([this] { run(); });
}

TestHttpServer::~TestHttpServer() {
    // Must be set before the wake-up connection, because run() checks it right after accept
    // returns.
    impl_->stopping = true;
    // Wake the blocking accept with one last connection.
    try {
        asio::io_context io;
        tcp::socket wake(io);
        wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    } catch (...) {
    }
    // Waits for a handler that is still running, so a test should open its gate before the server
    // goes away.
    thread_.join();
}

std::string TestHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<HttpRequest> TestHttpServer::received() const {
    // Returns a copy, as the server thread may append to the list at any time.
    std::lock_guard lock(mutex_);
    return received_;
}

void TestHttpServer::run() {
    while (!impl_->stopping) {
        tcp::socket socket(impl_->io);
        boost::system::error_code ec;
        impl_->acceptor.accept(socket, ec);
        if (ec || impl_->stopping) continue;
        // An exception, for instance from the handler, drops this connection without an answer and
        // the loop goes on to the next.
        try {
            boost::beast::flat_buffer buffer;
            http::request_parser<http::string_body> parser;
            parser.body_limit(64 * 1024 * 1024);
            http::read(socket, buffer, parser, ec);
            if (ec) continue;
            auto& req = parser.get();
            HttpRequest in;
            in.method = std::string(req.method_string());
            in.target = std::string(req.target());
            in.body = req.body();
            for (const auto& field : req) {
                std::string name(field.name_string());
                // tolower is undefined for negative values, hence the cast to unsigned char.
                for (char& c : name) c = char(std::tolower((unsigned char)c));
                in.headers[name] = std::string(field.value());
            }
            // The lookup adds an empty entry when the header is absent, so a missing content type
            // reads as "".
            in.contentType = in.headers["content-type"];
            {
                // Recorded before the handler runs, so a test that has its answer will find the
                // request. The lock ends here, which keeps received() usable while a handler
                // waits.
                std::lock_guard lock(mutex_);
                received_.push_back(in);
            }
            HttpResponse out = handler_(in);
            http::response<http::string_body> res{http::status(out.status), 11};
            res.set(http::field::content_type, out.contentType);
            res.keep_alive(false);
            res.body() = std::move(out.body);
            // Sets Content-Length from the body, so it has to come after the body is in place.
            res.prepare_payload();
            http::write(socket, res, ec);
            socket.shutdown(tcp::socket::shutdown_both, ec);
        } catch (...) {
        }
    }
}

void Gate::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
}

bool Gate::wait() {
    std::unique_lock lock(mutex_);
    // The condition is checked first, so a gate that was opened earlier lets the caller straight
    // through. It never closes again.
    return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
}

unsigned short closedPort() {
    asio::io_context io;
    // Binds a port chosen by the system just to learn a free number, then gives it up.
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    unsigned short port = a.local_endpoint().port();
    a.close();
    return port;
}

std::vector<MultipartPart> parseMultipart(const std::string& contentType, const std::string& body) {
    std::vector<MultipartPart> parts;
    size_t b = contentType.find("boundary=");
    if (b == std::string::npos) return parts;
    std::string boundary = "--" + contentType.substr(b + 9);
    // A quoted value loses both quotes: --"abc" has 7 characters, and taking 3 from position 3
    // leaves abc.
    if (boundary.size() > 2 && boundary[2] == '"')
        boundary = "--" + boundary.substr(3, boundary.size() - 4);
    size_t pos = body.find(boundary);
    while (pos != std::string::npos) {
        size_t start = pos + boundary.size();
        // The closing boundary is marked by two more dashes.
        if (body.compare(start, 2, "--") == 0) break;
        start += 2;  // CRLF after the boundary
        // The line break before a boundary belongs to the boundary, so searching for both together
        // keeps it out of the part's data.
        size_t next = body.find("\r\n" + boundary, start);
        if (next == std::string::npos) break;
        std::string part = body.substr(start, next - start);
        size_t headerEnd = part.find("\r\n\r\n");
        MultipartPart p;
        std::string head = part.substr(0, headerEnd);
        p.data = part.substr(headerEnd + 4);
        // Takes the first match, so name has to come before filename, which ends in the same
        // letters.
        auto quoted = [&](const std::string& key) {
            size_t k = head.find(key + "=\"");
            if (k == std::string::npos) return std::string();
            size_t v = k + key.size() + 2;
            return head.substr(v, head.find('"', v) - v);
        };
        p.name = quoted("name");
        p.fileName = quoted("filename");
        if (size_t ct = head.find("Content-Type: "); ct != std::string::npos)
            p.contentType = head.substr(ct + 14, head.find("\r\n", ct) - ct - 14);
        parts.push_back(p);
        // Skips the line break and lands on the boundary that was just found.
        pos = next + 2;
    }
    return parts;
}

std::vector<std::pair<std::string, std::string>> parseForm(const std::string& body) {
    auto decode = [](std::string_view s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] == '%' && i + 2 < s.size()) {
                // Two hex digits become one byte, so %C3%AB gives the two UTF-8 bytes of ë. A
                // percent sign too near the end is copied as it is.
                out += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> fields;
    std::string_view rest(body);
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        // Without an equals sign the whole pair is the name and the value is empty.
        size_t eq = pair.find('=');
        fields.emplace_back(decode(pair.substr(0, eq)),
                            eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1)));
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return fields;
}

}  // namespace testing_net
