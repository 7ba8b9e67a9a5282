#pragma once
// Helpers of the server benchmarks: an in-process server pinned to a few cores,
// signed-in users, percentiles and the process's resident memory.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/auth/auth_service.h"
#include "server/server.h"

namespace benchsupport {

// The cores this process may run on (as taskset or the shell left it), in order; read once,
// before any thread is pinned.
inline const std::vector<int>& allowedCores() {
    static const std::vector<int> cores = [] {
        std::vector<int> out;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &set)) out.push_back(c);
        if (out.empty())
            for (int c = 0; c < static_cast<int>(std::thread::hardware_concurrency()); ++c)
                out.push_back(c);
        return out;
    }();
    return cores;
}

// Pins the calling thread (and threads it starts later) to the allowed cores
// [first, first + count) (indices into allowedCores(), so `taskset -c 2-14` is kept).
inline void pinTo(int first, int count) {
    auto& cores = allowedCores();
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = first; i < first + count && i < static_cast<int>(cores.size()); ++i)
        CPU_SET(cores[static_cast<size_t>(i)], &set);
    if (CPU_COUNT(&set) == 0) return;
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Cores allowed to this process.
inline int coreCount() { return static_cast<int>(allowedCores().size()); }

// The cores [first, first + count) of allowedCores() as a taskset list ("2,3,4").
inline std::string coreList(int first, int count) {
    auto& cores = allowedCores();
    std::string out;
    for (int i = first; i < first + count && i < static_cast<int>(cores.size()); ++i)
        out += (out.empty() ? "" : ",") + std::to_string(cores[static_cast<size_t>(i)]);
    return out;
}

struct User {
    std::string uid, idToken;
};

inline User signUp(server::Server& s, const std::string& email) {
    auto& auth = s.auth();
    auto a = auth.createAccount(email, "Bench", "");
    auto p = auth.providerSignIn(a.value->account.accountId, a.value->accountSecret,
                                 "tarvolo-web-client");
    auto session = auth.signInWithIdp(p.value->idToken, p.value->serverAuthCode);
    return {session.value->user.uid, session.value->idToken};
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Resident memory of this process in MiB.
inline double residentMiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// CPU seconds (user and system) used so far by this process's threads whose name starts with
// one of `prefixes` (threads that ended are not counted).
inline double threadCpuSeconds(const std::vector<std::string>& prefixes) {
    double ticks = 0;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string name = text.substr(open + 1, close - open - 1);
        if (std::none_of(prefixes.begin(), prefixes.end(),
                         [&](const std::string& p) { return name.rfind(p, 0) == 0; }))
            continue;
        // After the name: state, then fields 4.. ; utime and stime are fields 14 and 15.
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i >= 14) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// What the kernel knows of each thread of this process, summed by thread name: time on a
// core, time runnable but waiting for one, and how often the thread gave up its core (it waited
// for something) or had it taken away.
struct ThreadUsage {
    double runSeconds = 0, queuedSeconds = 0;
    long waits = 0, preempted = 0;
    int threads = 0;
};
inline std::map<std::string, ThreadUsage> threadUsage() {
    std::map<std::string, ThreadUsage> out;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm"), sched(entry.path() / "schedstat"),
            status(entry.path() / "status");
        std::string name;
        if (!std::getline(comm, name)) continue;
        auto& u = out[name];
        ++u.threads;
        double run = 0, queued = 0;
        if (sched >> run >> queued) {
            u.runSeconds += run / 1e9;
            u.queuedSeconds += queued / 1e9;
        }
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                u.waits += std::stol(line.substr(24));
            else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                u.preempted += std::stol(line.substr(27));
        }
    }
    return out;
}

inline std::string freshDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("tarvolo-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// A loopback port nobody holds right now, for a server the bench starts itself (fixed ports
// collide when two runs share a machine); 0 when none could be had.
inline int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

inline double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace benchsupport
