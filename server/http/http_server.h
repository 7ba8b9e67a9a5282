#pragma once
// The HTTP/1.1 server (Boost.Beast on Asio) that serves a Router: keep-alive
// connections, body size limit (413), idle timeouts, caps on open connections (in all
// and per address, refused with 503), streamed responses, and a stop that first lets
// answered-in-flight requests finish. Running out of descriptors never spins: a spare
// descriptor lets it refuse the waiting connection, and accepting pauses briefly.
#include <cstdint>
#include <memory>
#include <string>

#include "server/http/router.h"

namespace httpsrv {

struct ServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0 picks a free port
    int threads = 0;    // network threads; 0: one per core this process may run on
    size_t maxBodyBytes = 16u << 20;
    // Request bodies held at once over all connections (counted from their stated length as
    // their header ends; 0: no cap), so many large bodies sent slowly cannot take the memory:
    // a request past it gets 503 and its connection is closed. A body's first 64 KiB are
    // counted in a room of their own, a quarter of this size, so small writes pass while large
    // bodies fill the budget; an address with the per-address cap may hold at most an eighth.
    size_t maxBodyBytesInAll = 256u << 20;
    // A connection that sends no request for this long (or is this slow sending one) is closed.
    double idleTimeoutSeconds = 30;
    // Connections open at once: in all (0: what the descriptor limit allows, less a reserve)
    // and from one address (loopback addresses, such as a proxy in front, count only in all).
    // A connection past either cap gets 503 and is closed at once.
    size_t maxConnections = 0;
    size_t maxConnectionsPerAddress = 256;
    bool loopbackUncapped = true;  // false: loopback addresses have the per-address cap too
    size_t maxStreamBacklogBytes = 8u << 20;  // a stream further behind than this is dropped
    // Streams' backlogs over all connections (0: no cap): past it, a stream that receives a
    // piece while more than a 128th of its own cap behind is dropped.
    size_t maxStreamBacklogBytesInAll = 256u << 20;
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
    // Network threads serving connections (known once constructed).
    int threads() const;
    // Connections open now.
    size_t openConnections() const;
    // Stops accepting, waits up to drainSeconds for requests being handled, closes every
    // connection and joins the threads.
    void stop(double drainSeconds = 5);

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

// While one is open on a thread, the streams that thread sends pieces to are handed to the
// network threads in rounds (one wake per network thread each, not one per stream): for a
// thread that sends one piece to thousands of streams, such as one database write fanned out
// to its listeners. Streams are handed over every `round` of them and when it closes; an
// inner one on the same thread adds to the outer one.
// With Sending::Here the batch's thread writes each piece to its socket itself, without blocking,
// when nothing else is due to write that stream (a full socket is left to the network thread):
// no hand-over and no wake, for a thread that is one of several sending one piece to many.
// Answers (reply) still go to the network threads in rounds.
class SendBatch {
  public:
    enum class Sending { NetworkThreads, Here };
    explicit SendBatch(size_t round = 256, Sending sending = Sending::NetworkThreads);
    ~SendBatch();
    SendBatch(const SendBatch&) = delete;
    SendBatch& operator=(const SendBatch&) = delete;

    struct Gathered;

  private:
    std::unique_ptr<Gathered> gathered_;  // null for an inner batch
};

}  // namespace httpsrv
