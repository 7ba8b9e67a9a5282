#pragma once
// The HTTP/1.1 server (Boost.Beast on Asio) that serves a Router: keep-alive
// connections, body size limit (413), idle timeouts, streamed responses, and a
// stop that first lets answered-in-flight requests finish.
#include <cstdint>
#include <memory>
#include <string>

#include "server/http/router.h"

namespace httpsrv {

struct ServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0 picks a free port
    int threads = 2;
    size_t maxBodyBytes = 16u << 20;
    double idleTimeoutSeconds = 120;
    size_t maxStreamBacklogBytes = 8u << 20;  // a stream further behind than this is dropped
};

class HttpServer {
  public:
    HttpServer(std::shared_ptr<Router> router, ServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts serving; false with *error when the address cannot be used.
    bool start(std::string* error);
    uint16_t port() const;
    // Stops accepting, waits up to drainSeconds for requests being handled, closes every
    // connection and joins the threads.
    void stop(double drainSeconds = 5);

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace httpsrv
