// One write fanned out to many event-stream listeners (1,000 by default; 10,000 is the aim):
// the time from handing the write to the server until each listener has read its event (the
// commit to disk included). The server runs on 2 cores; the listeners on the others, in child
// processes (one per core, at most 4,000 connections each) that each read their sockets on one
// thread, as many devices would. Times are taken on the machine's monotonic clock, which all
// processes share.
//
// Then the same listener processes subscribe to a redis-server on the same cores, which
// publishes the same numbers (pub/sub: nothing is written to disk), for comparison: once on its
// one thread, and once with as many I/O threads as the server has cores (when more than one).
// The server's network threads follow its cores (one per core, as `tarvolo serve` picks).
//
// With --rules-read-data the listened path's read rule also looks at stored data (a ban list),
// as an operator's rules may: what re-checking the open streams after commits costs.
//
//   bench_server_fanout [--listeners 1000] [--writes 200] [--server-cores 2] [--rules-read-data]
//                       [--delivery-threads N] [--network-threads N]
//                       [--sends delivering|network]  (which threads write the events to the
//                       sockets: the delivering ones, or the network ones, as `tarvolo serve` does)
//                       [--network-nice N] [--delivery-nice N]  (nice values of those threads)
//                       [--target redis [--redis-io-threads N]]
//                       [--no-redis] [--no-floor]  (without the comparison to redis, the floor)
//                       [--floor]  (the floor alone)
//
// The floor is a bare sender on the server's cores with as many threads as it has cores: no
// database, HTTP or rules, the same listener processes and the same event bytes, timed the same
// way. What it needs is what this machine needs to fan out at all; the difference is ours.
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "server/treedb/rules.h"
#include "server/treedb/tree_db.h"
#include "server_bench_support.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {
constexpr int kMostPerProcess = 4000;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

void raiseDescriptorLimit() {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
}

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) std::exit(3);
        done += static_cast<size_t>(n);
    }
}

// Lines from a pipe.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}
    int fd() const { return fd_; }
    // The next whole line if one is buffered or arrives within `ms` (-1: wait).
    std::optional<std::string> next(int ms) {
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0) return std::nullopt;
            char chunk[65536];
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

  private:
    int fd_;
    std::string buffer_;
};

// One child's listeners: it reports "C" once all have their first value, "D <w>" once all
// have write w, and at "S" the latency of every delivery of a write announced by "W <w> <ns>".
struct Group {
    std::mutex mutex;
    int count = 0, connected = 0;
    std::map<long, std::vector<int64_t>> arrivals;  // write -> when each listener read it
    int reportFd = -1;
};

class Listener : public std::enable_shared_from_this<Listener> {
  public:
    Listener(asio::io_context& ioc, tcp::endpoint ep, std::string request, bool redis, Group& group)
        : socket_(ioc), ep_(ep), request_(std::move(request)), group_(group), redis_(redis) {}
    void start() {
        socket_.async_connect(ep_, [self = shared_from_this()](boost::system::error_code ec) {
            if (ec) return;
            asio::async_write(self->socket_, asio::buffer(self->request_),
                              [self](boost::system::error_code ec, size_t) {
                                  if (!ec) self->read();
                              });
        });
    }

  private:
    void read() {
        socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](
                                                          boost::system::error_code ec, size_t n) {
            if (ec) return;
            self->buffer_.append(self->chunk_, n);
            self->scan();
            self->read();
        });
    }
    // The next number the stream brought (0 for the first value or the subscription).
    std::optional<long> nextNumber() {
        if (redis_) {
            // "*3\r\n$9\r\nsubscribe\r\n$4\r\ntick\r\n:1\r\n", then
            // "*3\r\n$7\r\nmessage\r\n$4\r\ntick\r\n$<n>\r\n<number>\r\n".
            if (!connectedOnce_) {
                auto at = buffer_.find(":1\r\n");
                if (at == std::string::npos) return std::nullopt;
                buffer_.erase(0, at + 4);
                return 0;
            }
            auto at = buffer_.find("tick\r\n$");
            if (at == std::string::npos) return std::nullopt;
            auto numberAt = buffer_.find("\r\n", at + 7);
            if (numberAt == std::string::npos) return std::nullopt;
            auto end = buffer_.find("\r\n", numberAt + 2);
            if (end == std::string::npos) return std::nullopt;
            long v = std::atol(buffer_.substr(numberAt + 2, end - numberAt - 2).c_str());
            buffer_.erase(0, end + 2);
            return v;
        }
        auto at = buffer_.find("\"data\":");
        if (at == std::string::npos) return std::nullopt;
        auto end = buffer_.find('}', at);
        if (end == std::string::npos) return std::nullopt;
        std::string number = buffer_.substr(at + 7, end - at - 7);
        buffer_.erase(0, end + 1);
        return number == "null" ? 0 : std::atol(number.c_str());
    }
    void scan() {
        for (;;) {
            auto next = nextNumber();
            if (!next) break;
            long v = *next;
            int64_t now = nowNs();
            std::lock_guard lock(group_.mutex);
            if (!connectedOnce_) {
                connectedOnce_ = true;
                if (++group_.connected == group_.count) writeAll(group_.reportFd, "C\n");
                continue;
            }
            auto& got = group_.arrivals[v];
            got.push_back(now);
            if (static_cast<int>(got.size()) == group_.count)
                writeAll(group_.reportFd, "D " + std::to_string(v) + "\n");
        }
        if (buffer_.size() > 65536) buffer_.erase(0, buffer_.size() - 1024);
    }
    tcp::socket socket_;
    tcp::endpoint ep_;
    std::string request_;
    Group& group_;
    bool redis_;
    char chunk_[4096];
    std::string buffer_;
    bool connectedOnce_ = false;
};

// A listener process: "<port> <count> <sse|redis>\n<id token>\n" first, then W and S.
[[noreturn]] void listenerProcess(int commandFd, int reportFd, int serverCores) {
    raiseDescriptorLimit();
    benchsupport::pinTo(serverCores, benchsupport::coreCount() - serverCores);
    LineReader commands(commandFd);
    auto head = commands.next(-1);
    auto token = commands.next(-1);
    if (!head || !token) std::_Exit(2);
    int port = 0;
    Group group;
    group.reportFd = reportFd;
    char mode[16] = "sse";
    std::sscanf(head->c_str(), "%d %d %15s", &port, &group.count, mode);
    bool redis = std::string(mode) == "redis";
    std::string request = redis ? std::string("SUBSCRIBE tick\r\n")
                                : "GET /Controller/tick.json HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Accept: text/event-stream\r\nAuthorization: Bearer " +
                                      *token + "\r\n\r\n";
    asio::io_context ioc;
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port));
    for (int i = 0; i < group.count; ++i)
        std::make_shared<Listener>(ioc, ep, request, redis, group)->start();
    auto work = asio::make_work_guard(ioc);
    std::thread io([&] { ioc.run(); });
    std::map<long, int64_t> sent;
    while (auto line = commands.next(-1)) {
        if (line->rfind("W ", 0) == 0) {
            long w = 0;
            long long at = 0;
            std::sscanf(line->c_str() + 2, "%ld %lld", &w, &at);
            sent[w] = at;
        } else if (*line == "S") {
            break;
        }
    }
    std::string out = "L";
    {
        std::lock_guard lock(group.mutex);
        for (auto& [w, times] : group.arrivals) {
            auto it = sent.find(w);
            if (it == sent.end()) continue;
            for (auto t : times) out += " " + std::to_string((t - it->second) / 1e6);
        }
    }
    writeAll(reportFd, out + "\n");
    std::_Exit(0);  // the connections close with the process
}

struct Child {
    pid_t pid = -1;
    int commandFd = -1;
    std::unique_ptr<LineReader> reports;
};

// A blocking loopback connection to redis that publishes.
class RedisPublisher {
  public:
    explicit RedisPublisher(uint16_t port) : socket_(ioc_) {
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        socket_.set_option(tcp::no_delay(true));
    }
    // PUBLISH, and the number of subscribers redis handed the message to.
    long publish(long value) {
        std::string v = std::to_string(value);
        asio::write(socket_, asio::buffer("PUBLISH tick " + v + "\r\n"));
        asio::read_until(socket_, reply_, "\r\n");
        std::istream in(&reply_);
        std::string line;
        std::getline(in, line);
        return line.size() > 1 ? std::atol(line.c_str() + 1) : -1;
    }

  private:
    asio::io_context ioc_;
    tcp::socket socket_;
    asio::streambuf reply_;
};

// CPU seconds (user and system, or system alone) in a /proc stat file: a process's or one
// thread's.
double cpuSecondsOf(const std::filesystem::path& statFile, bool systemOnly = false) {
    std::ifstream in(statFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) user = std::stod(field);
        if (i == 15) {
            system = std::stod(field);
            break;
        }
    }
    return ((systemOnly ? 0 : user) + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU seconds process `pid` has used so far (in the kernel alone with systemOnly).
double cpuSeconds(pid_t pid, bool systemOnly = false) {
    return cpuSecondsOf("/proc/" + std::to_string(pid) + "/stat", systemOnly);
}

// CPU seconds the threads of this process named `name` have used so far.
double threadCpuSeconds(const std::string& name) {
    double total = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n == name) total += cpuSecondsOf(task.path() / "stat");
    }
    return total;
}

// Gives this process's threads named `name` the nice value `nice`.
void niceThreads(const std::string& name, int nice) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n != name) continue;
        id_t tid = static_cast<id_t>(std::stol(task.path().filename().string()));
        if (::setpriority(PRIO_PROCESS, tid, nice) != 0) std::perror("setpriority");
    }
}

pid_t redisPid(const std::string& dir) {
    std::ifstream in(dir + "/redis.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// Stops the redis-server and waits until its port is free again, so the next run's server
// can take it (one with thousands of clients takes a while to go).
void stopRedis(int port, pid_t pid) {
    if (pid > 0) ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        try {
            RedisPublisher probe(static_cast<uint16_t>(port));
        } catch (const std::exception&) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool startRedis(int port, int serverCores, int ioThreads, int listeners, const std::string& dir) {
    if (std::system("command -v redis-server > /dev/null") != 0) return false;
    std::string threads =
        ioThreads > 1 ? " --io-threads " + std::to_string(ioThreads) + " --io-threads-do-reads yes"
                      : std::string();
    std::string start = "taskset -c " + benchsupport::coreList(0, serverCores) +
                        " redis-server --port " + std::to_string(port) + threads + " --dir " + dir +
                        " --save '' --appendonly no --maxclients " +
                        std::to_string(listeners + 100) + " --daemonize yes --pidfile " + dir +
                        "/redis.pid --logfile " + dir + "/redis.log";
    if (std::system(start.c_str()) != 0) return false;
    // Up once it answers.
    for (int i = 0; i < 100; ++i) {
        try {
            RedisPublisher probe(static_cast<uint16_t>(port));
            return true;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return false;
}

// The bytes of write w's event on a stream of one value, as the server sends them: the event id
// is the write's number plus an offset of the same size as the server's.
std::string floorEvent(long w) {
    return "event: put\nid: " + std::to_string(1'500'000'000'000LL + w) +
           "\ndata: {\"path\":\"/\",\"data\":" + std::to_string(w) + "}\n\n";
}

// The floor: what this machine needs to send one event to every listener at all. A bare sender
// with no database, HTTP or rules holds the listeners' connections (it answers each request
// with the stream's head and first event, as the server does) and writes each write's event
// bytes, the same bytes the server would send, to every connection from `threads` threads
// (the connections dealt to them in turn, as the server deals them to its network threads),
// each with one non-blocking sendmsg, as the server's network threads send.
class FloorSender {
  public:
    FloorSender(int threads, int connections) : shares_(static_cast<size_t>(threads)) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listenFd_ < 0 ||
            ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listenFd_, SOMAXCONN) != 0 ||
            ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            std::perror("floor: listen");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this, connections] { acceptAll(connections); });
        for (size_t i = 0; i < shares_.size(); ++i)
            senders_.emplace_back([this, i] {
                pthread_setname_np(pthread_self(), "floor-send");
                sendLoop(i);
            });
    }
    ~FloorSender() {
        stop_ = true;
        generation_.fetch_add(1);
        generation_.notify_all();
        for (auto& t : senders_) t.join();
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& share : shares_)
            for (int fd : share) ::close(fd);
        ::close(listenFd_);
    }
    int port() const { return port_; }
    // Sends `bytes` to every connection; `done` runs on the sender that finishes last.
    void publish(std::string bytes, std::function<void()> done) {
        // The senders are through with the last write's bytes first.
        for (size_t busy; (busy = running_.load()) != 0;) running_.wait(busy);
        bytes_ = std::move(bytes);
        done_ = std::move(done);
        publishedAt_ = nowNs();
        left_ = shares_.size();
        running_ = shares_.size();
        generation_.fetch_add(1);
        generation_.notify_all();
    }
    // Sends that found a socket full (the floor then retries until it takes the bytes).
    long fullSockets() const { return full_.load(); }
    // Per sender and write: ms from the publish until it ran, and its time (and CPU time)
    // sending; the last `writes` writes' figures.
    struct Times {
        std::vector<double> wake, sending, sendingCpu;
    };
    Times times(size_t writes) {
        std::lock_guard lock(timesMutex_);
        size_t keep = std::min(wakeMs_.size(), writes * shares_.size());
        auto last = [keep](const std::vector<double>& v) {
            return std::vector<double>(v.end() - static_cast<std::ptrdiff_t>(keep), v.end());
        };
        return {last(wakeMs_), last(sendingMs_), last(sendingCpuMs_)};
    }

  private:
    void acceptAll(int connections) {
        const std::string head =
            "HTTP/1.1 200 OK\r\nServer: tarvolo\r\nConnection: close\r\n"
            "Content-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n" +
            floorEvent(0);
        for (int i = 0; i < connections; ++i) {
            int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) {
                std::perror("floor: accept");
                std::exit(1);
            }
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The request is read whole before the answer, as the server does.
            std::string request;
            char chunk[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n <= 0) std::exit(3);
                request.append(chunk, static_cast<size_t>(n));
            }
            writeAll(fd, head);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            std::lock_guard lock(sharesMutex_);
            shares_[static_cast<size_t>(i) % shares_.size()].push_back(fd);
        }
    }
    void sendLoop(size_t share) {
        uint64_t seen = 0;
        for (;;) {
            generation_.wait(seen);
            seen = generation_.load();
            if (stop_) return;
            const int64_t woke = nowNs();
            timespec cpu0{}, cpu1{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
            std::vector<int> fds;
            {
                std::lock_guard lock(sharesMutex_);
                fds = shares_[share];
            }
            iovec part{const_cast<char*>(bytes_.data()), bytes_.size()};
            for (int fd : fds) {
                size_t sent = 0;
                while (sent < bytes_.size()) {
                    part.iov_base = const_cast<char*>(bytes_.data()) + sent;
                    part.iov_len = bytes_.size() - sent;
                    msghdr msg{};
                    msg.msg_iov = &part;
                    msg.msg_iovlen = 1;
                    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0) {
                        sent += static_cast<size_t>(n);
                    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                        ++full_;
                        pollfd p{fd, POLLOUT, 0};
                        ::poll(&p, 1, 100);
                    } else if (n < 0 && errno != EINTR) {
                        break;
                    }
                }
            }
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
            {
                std::lock_guard lock(timesMutex_);
                wakeMs_.push_back((woke - publishedAt_) / 1e6);
                sendingMs_.push_back((nowNs() - woke) / 1e6);
                sendingCpuMs_.push_back((cpu1.tv_sec - cpu0.tv_sec) * 1e3 +
                                        (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6);
            }
            if (left_.fetch_sub(1) == 1) done_();
            if (running_.fetch_sub(1) == 1) running_.notify_all();
        }
    }
    int listenFd_ = -1;
    int port_ = 0;
    std::mutex sharesMutex_;
    std::vector<std::vector<int>> shares_;
    std::thread acceptor_;
    std::vector<std::thread> senders_;
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    std::atomic<size_t> left_{0}, running_{0};
    std::atomic<long> full_{0};
    // Set before generation_ moves on; read by the senders after they see it move.
    std::string bytes_;
    std::function<void()> done_;
    int64_t publishedAt_ = 0;
    std::mutex timesMutex_;
    std::vector<double> wakeMs_, sendingMs_, sendingCpuMs_;
};
}  // namespace

int main(int argc, char** argv) {
    // Output piped into `head` must not end the run before redis-server is stopped.
    ::signal(SIGPIPE, SIG_IGN);
    int listeners = 1000, writes = 200, serverCores = 2, redisIoThreads = 1, deliveryThreads = 0;
    int networkThreadsWanted = 0;  // 0: one per core, as `tarvolo serve` picks
    int networkNice = 0, deliveryNice = 0;
    std::string target = "tarvolo";
    bool deliveringSend = server::ServeOptions{}.deliveringThreadsSend;
    bool rulesReadData = false, compare = true, compareFloor = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--rules-read-data") rulesReadData = true;
        if (a == "--no-redis") compare = false;
        if (a == "--no-floor") compareFloor = false;
        if (a == "--floor") target = "floor";
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--rules-read-data" || a == "--no-redis" || a == "--no-floor" || a == "--floor") {
            --i;
            continue;
        }
        if (a == "--listeners") listeners = std::atoi(argv[i + 1]);
        if (a == "--writes") writes = std::atoi(argv[i + 1]);
        if (a == "--server-cores") serverCores = std::atoi(argv[i + 1]);
        if (a == "--target") target = argv[i + 1];
        if (a == "--redis-io-threads") redisIoThreads = std::atoi(argv[i + 1]);
        if (a == "--delivery-threads") deliveryThreads = std::atoi(argv[i + 1]);
        if (a == "--network-threads") networkThreadsWanted = std::atoi(argv[i + 1]);
        if (a == "--network-nice") networkNice = std::atoi(argv[i + 1]);
        if (a == "--delivery-nice") deliveryNice = std::atoi(argv[i + 1]);
        if (a == "--sends") deliveringSend = std::string(argv[i + 1]) == "delivering";
    }
    const bool redis = target == "redis";
    const bool floor = target == "floor";
    const bool ours = !redis && !floor;
    // The listener processes start before any thread does.
    int clientCores = std::max(1, benchsupport::coreCount() - serverCores);
    int perProcess =
        std::min(kMostPerProcess, std::max(250, (listeners + clientCores - 1) / clientCores));
    std::vector<Child> children;
    for (int left = listeners; left > 0; left -= perProcess) {
        int command[2], report[2];
        if (::pipe(command) != 0 || ::pipe(report) != 0) return 1;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(command[1]);
            ::close(report[0]);
            for (auto& c : children) {
                ::close(c.commandFd);
                ::close(c.reports->fd());
            }
            listenerProcess(command[0], report[1], serverCores);
        }
        ::close(command[0]);
        ::close(report[1]);
        Child c;
        c.pid = pid;
        c.commandFd = command[1];
        c.reports = std::make_unique<LineReader>(report[0]);
        children.push_back(std::move(c));
    }
    raiseDescriptorLimit();
    spdlog::set_level(spdlog::level::warn);

    benchsupport::pinTo(0, serverCores);
    auto dir = benchsupport::freshDir(redis ? "fanout-redis" : floor ? "fanout-floor" : "fanout");
    std::unique_ptr<server::Server> srv;
    std::unique_ptr<RedisPublisher> publisher;
    std::unique_ptr<FloorSender> floorSender;
    int port = 0, networkThreads = 0;
    std::string token = "-";
    std::optional<treedb::Path> tick;
    if (redis) {
        port = benchsupport::freeLoopbackPort();
        if (!startRedis(port, serverCores, redisIoThreads, listeners, dir)) {
            std::printf(
                "  redis-server: not installed or did not start (scripts/packages.txt "
                "lists redis-server)\n");
            std::filesystem::remove_all(dir);
            for (auto& c : children) {
                ::close(c.commandFd);
                ::kill(c.pid, SIGKILL);
                ::waitpid(c.pid, nullptr, 0);
            }
            return 0;
        }
        publisher = std::make_unique<RedisPublisher>(static_cast<uint16_t>(port));
    } else if (floor) {
        floorSender = std::make_unique<FloorSender>(serverCores, listeners);
        port = floorSender->port();
        networkThreads = serverCores;
    } else {
        server::ServeOptions options;
        options.dataDir = dir;
        options.threads = networkThreadsWanted;
        options.deliveryThreads = deliveryThreads;
        options.deliveringThreadsSend = deliveringSend;
        if (rulesReadData) {
            std::string rules = treedb::Rules::defaultsText();
            const std::string plain = R"("Controller": {".read": "auth != null")";
            rules.replace(rules.find(plain), plain.size(),
                          R"x("Controller": {".read": "auth != null && )x"
                          R"x(!root.child('Banned').child(auth.uid).exists()")x");
            options.rulesFile = dir + "/rules.json";
            std::ofstream(options.rulesFile) << rules;
        }
        options.maxStreamsPerUser = 20000;  // one user watches from every listener
        options.maxConnections = static_cast<size_t>(listeners) + 1000;
        std::string error;
        srv = server::Server::start(options, &error);
        if (!srv) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        port = srv->port();
        networkThreads = srv->networkThreads();
        deliveryThreads = srv->database().deliveryThreads();
        token = benchsupport::signUp(*srv, "watcher@bench").idToken;
        if (networkNice != 0) niceThreads("http-server", networkNice);
        if (deliveryNice != 0) niceThreads("treedb-deliver", deliveryNice);
        tick = *treedb::Path::parse("Controller/tick");
        srv->database().writeAndWait(treedb::WriteRequest::set(*tick, 0));
    }

    int left = listeners;
    for (auto& c : children) {
        int count = std::min(left, perProcess);
        left -= count;
        writeAll(c.commandFd, std::to_string(port) + " " + std::to_string(count) +
                                  (redis ? " redis\n" : " sse\n") + token + "\n");
    }
    for (auto& c : children) {
        auto line = c.reports->next(60000);
        if (!line || *line != "C") {
            std::fprintf(stderr, "a listener process did not connect all its listeners\n");
            return 1;
        }
    }
    std::mutex mutex;
    std::vector<double> commits;       // ms until the write was on disk (redis: answered)
    std::vector<double> lastDelivery;  // per write: when the last listener had it
    int incomplete = 0;
    const pid_t serverPid = redis ? redisPid(dir) : ::getpid();
    const long fullBefore = floor ? floorSender->fullSockets() : 0;
    const double cpuBefore = cpuSeconds(serverPid);
    std::vector<double> listenerCpuBefore, listenerKernelBefore;
    for (auto& c : children) {
        listenerCpuBefore.push_back(cpuSeconds(c.pid));
        listenerKernelBefore.push_back(cpuSeconds(c.pid, true));
    }
    const double kernelBefore = cpuSeconds(serverPid, true);
    const double recheckBefore = ours ? threadCpuSeconds("treedb-recheck") : 0;
    const double deliverBefore = ours ? threadCpuSeconds("treedb-deliver") : 0;
    const auto statsBefore = ours ? srv->database().stats() : treedb::TreeDb::Stats{};
    for (long w = 1; w <= writes; ++w) {
        int64_t sentAt = nowNs();
        for (auto& c : children)
            writeAll(c.commandFd, "W " + std::to_string(w) + " " + std::to_string(sentAt) + "\n");
        if (redis) {
            try {
                publisher->publish(w);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "redis-server stopped answering: %s\n", e.what());
                stopRedis(port, redisPid(dir));
                return 1;
            }
            commits.push_back((nowNs() - sentAt) / 1e6);
        } else if (floor) {
            floorSender->publish(floorEvent(w), [&mutex, &commits, sentAt] {
                std::lock_guard lock(mutex);
                commits.push_back((nowNs() - sentAt) / 1e6);
            });
        } else {
            srv->database().write(treedb::WriteRequest::set(*tick, w),
                                  [&mutex, &commits, sentAt](const treedb::WriteOutcome&) {
                                      std::lock_guard lock(mutex);
                                      commits.push_back((nowNs() - sentAt) / 1e6);
                                  });
        }
        bool complete = true;
        auto deadline = Clock::now() + std::chrono::seconds(2);
        for (auto& c : children) {
            // Lines of an earlier write that came too late are passed over.
            for (;;) {
                auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                auto line = c.reports->next(static_cast<int>(std::max<int64_t>(0, ms.count())));
                if (!line) {
                    complete = false;
                    break;
                }
                if (*line == "D " + std::to_string(w)) break;
            }
        }
        if (!complete) {
            ++incomplete;
            continue;
        }
        lastDelivery.push_back((nowNs() - sentAt) / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double cpuPerWrite = (cpuSeconds(serverPid) - cpuBefore) / writes;
    double listenerCpu = 0, busiestListenerCpu = 0, listenerKernel = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        double used = (cpuSeconds(children[i].pid) - listenerCpuBefore[i]) / writes;
        listenerCpu += used;
        listenerKernel += (cpuSeconds(children[i].pid, true) - listenerKernelBefore[i]) / writes;
        busiestListenerCpu = std::max(busiestListenerCpu, used);
    }
    const double kernelPerWrite = (cpuSeconds(serverPid, true) - kernelBefore) / writes;
    const double recheckPerWrite =
        ours ? (threadCpuSeconds("treedb-recheck") - recheckBefore) / writes : 0;
    const double deliverPerWrite =
        ours ? (threadCpuSeconds("treedb-deliver") - deliverBefore) / writes : 0;
    const auto statsAfter = ours ? srv->database().stats() : treedb::TreeDb::Stats{};
    std::vector<double> latencies;
    for (auto& c : children) {
        writeAll(c.commandFd, "S\n");
        for (;;) {
            auto line = c.reports->next(30000);
            if (!line) break;
            if (line->rfind("L", 0) != 0) continue;
            std::istringstream in(line->substr(1));
            for (double ms; in >> ms;) latencies.push_back(ms);
            break;
        }
        ::close(c.commandFd);
        ::waitpid(c.pid, nullptr, 0);
    }
    if (redis)
        std::printf(
            "  redis-server pub/sub on the same %d cores, %s, same listener processes (nothing on "
            "disk):\n",
            serverCores,
            redisIoThreads > 1 ? (std::to_string(redisIoThreads) + " I/O threads").c_str()
                               : "one thread");
    else if (floor)
        std::printf(
            "  floor: a bare sender on the same %d cores with %d threads, same listener processes "
            "and event bytes (no database, HTTP or rules):\n",
            serverCores, serverCores);
    else
        std::printf(
            "server_fanout: %d listeners on one path (in %zu processes on %d cores), %d writes, "
            "server on %d cores with %d network threads and %d delivering threads (%s send; commit "
            "to disk included)%s\n",
            listeners, children.size(), clientCores, writes, serverCores, networkThreads,
            deliveryThreads, deliveringSend ? "these" : "the network threads",
            rulesReadData ? ", read rule looks at data" : "");
    const char* indent = ours ? "  " : "    ";
    std::printf("%sdelivery latency ms: p50 %.2f  p99 %.2f  max %.2f\n", indent,
                benchsupport::percentile(latencies, 0.5), benchsupport::percentile(latencies, 0.99),
                benchsupport::percentile(latencies, 1.0));
    {
        std::lock_guard lock(mutex);
        std::printf("%s%s ms: p50 %.2f  p99 %.2f\n", indent,
                    redis   ? "publish answered"
                    : floor ? "every send made"
                            : "write answered (on disk, event handed to every stream)",
                    benchsupport::percentile(commits, 0.5),
                    benchsupport::percentile(commits, 0.99));
    }
    if (ours) {
        // Writers hear "done" once every listener's event is handed on: of that, the time until
        // the write was on disk, and its two steps (means).
        const double flushed =
            static_cast<double>(statsAfter.flushedWrites - statsBefore.flushedWrites);
        const double flushes = static_cast<double>(statsAfter.flushes - statsBefore.flushes);
        const double commits = static_cast<double>(statsAfter.commits - statsBefore.commits);
        if (flushed > 0 && flushes > 0 && commits > 0)
            std::printf(
                "%sof it until on disk ms: mean %.2f (writing the log %.2f, flushing it %.2f)\n",
                indent, (statsAfter.waitMicros - statsBefore.waitMicros) / flushed / 1e3,
                (statsAfter.storeMicros - statsBefore.storeMicros) / commits / 1e3,
                (statsAfter.flushMicros - statsBefore.flushMicros) / flushes / 1e3);
    }
    std::printf("%slast listener reached ms: p50 %.2f  p99 %.2f   incomplete writes: %d\n", indent,
                benchsupport::percentile(lastDelivery, 0.5),
                benchsupport::percentile(lastDelivery, 0.99), incomplete);
    // What the server spent, less swayed by what else the machine runs than the latencies.
    std::printf("%sserver CPU per write: %.2f ms (%.2f us per listener: user %.2f, kernel %.2f)\n",
                indent, cpuPerWrite * 1e3, cpuPerWrite * 1e6 / listeners,
                (cpuPerWrite - kernelPerWrite) * 1e6 / listeners, kernelPerWrite * 1e6 / listeners);
    // Mostly the sends: on loopback a send also runs the receiver's TCP and wakes it.
    std::printf("%sof it in the kernel: %.2f ms (%.2f us per listener)\n", indent,
                kernelPerWrite * 1e3, kernelPerWrite * 1e6 / listeners);
    // Each listener process reads its sockets on one thread: its CPU per write is the least
    // time until its last listener has read the event.
    std::printf(
        "%slistener processes' CPU per write: %.2f ms (%.2f us per listener: user %.2f, kernel "
        "%.2f), busiest %.2f ms\n",
        indent, listenerCpu * 1e3, listenerCpu * 1e6 / listeners,
        (listenerCpu - listenerKernel) * 1e6 / listeners, listenerKernel * 1e6 / listeners,
        busiestListenerCpu * 1e3);
    // On loopback both ends' work is this machine's: to have every listener read a write within
    // 10 ms, its CPU per write must fit into 10 ms of that many cores at least (perfectly split,
    // no waiting), the sender's and the listeners' apart.
    {
        constexpr double kWithinMs = 10;
        const double senderCores = cpuPerWrite * 1e3 / kWithinMs;
        const double listenerCores = listenerCpu * 1e3 / kWithinMs;
        std::printf(
            "%scores busy for every listener to read a write within %.0f ms, at least: %.1f "
            "(%.1f sending, %.1f listening); allowed here: %d\n",
            indent, kWithinMs, senderCores + listenerCores, senderCores, listenerCores,
            benchsupport::coreCount());
    }
    if (floor) {
        auto t = floorSender->times(static_cast<size_t>(writes));
        // A sender that runs for much longer than it computes waited for its core.
        std::printf(
            "%seach sender per write, ms: woken after p50 %.2f p99 %.2f; sending p50 %.2f p99 "
            "%.2f, of it on its core p50 %.2f p99 %.2f\n",
            indent, benchsupport::percentile(t.wake, 0.5), benchsupport::percentile(t.wake, 0.99),
            benchsupport::percentile(t.sending, 0.5), benchsupport::percentile(t.sending, 0.99),
            benchsupport::percentile(t.sendingCpu, 0.5),
            benchsupport::percentile(t.sendingCpu, 0.99));
        std::printf("%ssends that found a socket full: %ld\n", indent,
                    floorSender->fullSockets() - fullBefore);
    }
    if (ours) {
        // The delivering threads hand each write's event to their shares of the streams' outboxes:
        // divided by their number, the least time after its commit until the last stream has it.
        std::printf(
            "%sof it handing the event to every stream (delivering threads, summed%s): %.2f ms per "
            "write\n",
            indent, deliveringSend ? ", their sends included" : "", deliverPerWrite * 1e3);
        std::printf("%sof it re-checking the streams' read rules: %.2f ms per write\n", indent,
                    recheckPerWrite * 1e3);
    }
    std::fflush(stdout);
    if (redis) {
        publisher.reset();
        stopRedis(port, redisPid(dir));
    } else if (floor) {
        floorSender.reset();
    } else {
        srv->stop();
        srv.reset();
    }
    std::filesystem::remove_all(dir);
    if (ours && (compare || compareFloor)) {
        // The comparisons run in processes of their own, whose listener processes start before
        // any of their threads. They inherit this thread's cores: all that were allowed, not the
        // server's alone (else their listeners would share the server's cores).
        benchsupport::pinTo(0, benchsupport::coreCount());
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string same = " --listeners " + std::to_string(listeners) + " --writes " +
                           std::to_string(writes) + " --server-cores " +
                           std::to_string(serverCores);
        if (compareFloor) std::system((self + " --target floor" + same).c_str());
        if (!compare) return 0;
        std::string run = self + " --target redis" + same;
        std::system(run.c_str());
        if (serverCores > 1)
            std::system((run + " --redis-io-threads " + std::to_string(serverCores)).c_str());
    }
    return 0;
}
