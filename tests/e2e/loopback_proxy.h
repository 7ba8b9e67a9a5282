#pragma once
// A TCP proxy on a loopback port in front of a server, for fault injection: each connection's
// first request head is shown to a filter, which lets it through to the server or answers it
// with an HTTP status of its own. One connection carries one request (the clients open a
// connection per call), so the filter sees every request; event streams pass through. The
// filter runs on the connection's own thread and may block to hold a request (the server can
// be stopped meanwhile); the proxy can be pointed at a server started again on another port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class LoopbackProxy {
  public:
    // Answers the request head with a status to refuse it, 0 to pass it to the server, or
    // kLoseReply to pass it and lose the server's whole reply (the connection then closes
    // with nothing sent back, as when a network drops an answer).
    using Filter = std::function<int(const std::string& head)>;
    static constexpr int kLoseReply = -1;
    // Passes the request on and keeps what the server sends back until releaseHeld() (a
    // reply or an event stream that is late, as when a network delays one connection).
    static constexpr int kHoldReply = -2;

    // One request per connection: the client's connection pool may keep a connection open
    // and send its next request on it unseen, so with `closeAfterReply` each reply (one
    // with a Content-Length) says "Connection: close" and the connection then closes.
    LoopbackProxy(int serverPort, Filter filter, bool closeAfterReply = false)
        : serverPort_(serverPort), filter_(std::move(filter)), closeAfterReply_(closeAfterReply) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = loopback(0);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 64);
        socklen_t n = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        if (::pipe(releasePipe_) != 0) releasePipe_[0] = releasePipe_[1] = -1;
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    // Hands on everything held so far, and from then on passes held connections through.
    void releaseHeld() {
        if (released_.exchange(true)) return;
        const char c = 1;
        // Left unread, so every held connection's poll sees it.
        [[maybe_unused]] auto n = ::write(releasePipe_[1], &c, 1);
    }
    ~LoopbackProxy() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        releaseHeld();
        for (auto& t : connections_) t.join();
        ::close(listener_);
        for (int fd : releasePipe_)
            if (fd >= 0) ::close(fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int refusedCount() const { return refused_.load(); }
    // Sends later connections to a server on another port (one started again).
    void setServerPort(int port) { serverPort_ = port; }
    int lostCount() const { return lost_.load(); }
    // Bytes the server has sent into held connections so far.
    long heldByteCount() const { return heldCount_.load(); }

  private:
    static sockaddr_in loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        return a;
    }
    void track(int fd, bool add) {
        std::lock_guard lock(mutex_);
        if (add) {
            open_.push_back(fd);
        } else {
            std::erase(open_, fd);
        }
    }
    void acceptLoop() {
        for (;;) {
            int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            if (stopping_) {
                ::close(c);
                return;
            }
            track(c, true);
            connections_.emplace_back([this, c] { serve(c); });
        }
    }
    static bool sendAll(int fd, const char* p, size_t n) {
        while (n > 0) {
            ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    void serve(int client) {
        std::string head;
        char buf[16384];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            ssize_t r = ::recv(client, buf, sizeof buf, 0);
            if (r <= 0) break;
            head.append(buf, static_cast<size_t>(r));
        }
        const int status = filter_(head);
        if (status > 0) {
            ++refused_;
            const std::string reply = "HTTP/1.1 " + std::to_string(status) +
                                      " Refused\r\nContent-Type: application/json\r\n"
                                      "Content-Length: 2\r\nConnection: close\r\n\r\n{}";
            sendAll(client, reply.data(), reply.size());
            finish(client, -1);
            return;
        }
        int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(serverPort_.load());
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            !sendAll(server, head.data(), head.size())) {
            finish(client, server);
            return;
        }
        track(server, true);
        if (status == kLoseReply || closeAfterReply_) {
            passOneReply(client, server, status != kLoseReply);
            return;
        }
        bool held = status == kHoldReply && !released_.load();
        std::string heldBytes;
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {releasePipe_[0], POLLIN, 0}};
        for (bool open = true; open;) {
            if (::poll(fds, held ? 3 : 2, -1) <= 0) break;
            if (held && released_.load()) {
                held = false;
                open = sendAll(client, heldBytes.data(), heldBytes.size());
            }
            for (int i = 0; i < 2 && open; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t r = ::recv(fds[i].fd, buf, sizeof buf, 0);
                if (r > 0 && i == 1 && held) {
                    heldBytes.append(buf, static_cast<size_t>(r));
                    heldCount_ += r;
                    continue;
                }
                open = r > 0 && sendAll(fds[1 - i].fd, buf, static_cast<size_t>(r));
            }
        }
        finish(client, server);
    }
    // Sends the rest of the request on and reads the server's reply to its end; then hands it
    // on, marked as the connection's last, or drops it.
    void passOneReply(int client, int server, bool handOn) {
        std::string reply;
        char buf[16384];
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!replyComplete(reply)) {
            if (::poll(fds, 2, -1) <= 0) break;
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t r = ::recv(client, buf, sizeof buf, 0);
                if (r <= 0 || !sendAll(server, buf, static_cast<size_t>(r))) break;
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t r = ::recv(server, buf, sizeof buf, 0);
                if (r <= 0) break;
                reply.append(buf, static_cast<size_t>(r));
            }
        }
        if (!handOn) {
            ++lost_;
        } else if (const size_t line = reply.find("\r\n"); line != std::string::npos) {
            reply.insert(line + 2, "Connection: close\r\n");
            sendAll(client, reply.data(), reply.size());
        }
        finish(client, server);
    }
    // A reply with a Content-Length whose body has all arrived.
    static bool replyComplete(const std::string& reply) {
        const size_t end = reply.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        std::string head = reply.substr(0, end);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = head.find("content-length:");
        if (at == std::string::npos) return false;
        return reply.size() - (end + 4) >= std::stoul(head.substr(at + 15));
    }
    void finish(int client, int server) {
        track(client, false);
        ::close(client);
        if (server >= 0) {
            track(server, false);
            ::close(server);
        }
    }

    std::atomic<int> serverPort_;
    Filter filter_;
    bool closeAfterReply_ = false;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> refused_{0};
    std::atomic<int> lost_{0};
    std::atomic<bool> released_{false};
    std::atomic<long> heldCount_{0};
    int releasePipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<int> open_;
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // the acceptor's alone until it has ended
};

}  // namespace e2e
