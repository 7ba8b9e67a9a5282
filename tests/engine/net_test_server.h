#pragma once
// A small real HTTP server on a loopback port for web-request tests: one
// thread, one request per connection, answers from a handler function.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_net {

struct HttpRequest {
    std::string method, target, contentType, body;
    std::map<std::string, std::string> headers;  // lower-case names
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
};

struct MultipartPart {
    std::string name, fileName, contentType, data;
};

class TestHttpServer {
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    explicit TestHttpServer(Handler handler);
    ~TestHttpServer();

    unsigned short port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string url(std::string_view path) const;
    // Every request received so far.
    std::vector<HttpRequest> received() const;

  private:
    void run();
    Handler handler_;
    unsigned short port_ = 0;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> received_;
    std::thread thread_;
};

// A gate a handler can wait at until the test opens it (bounded, so a failing
// test cannot hang the server).
class Gate {
  public:
    void open();
    // Waits until open; false when the bound passed first.
    bool wait();

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// A loopback port with nothing listening on it.
unsigned short closedPort();

// Splits a multipart/form-data body by the boundary named in its content type.
std::vector<MultipartPart> parseMultipart(const std::string& contentType, const std::string& body);
// Decodes an application/x-www-form-urlencoded body into its fields, in order.
std::vector<std::pair<std::string, std::string>> parseForm(const std::string& body);

}  // namespace testing_net
