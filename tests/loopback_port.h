// Loopback ports for servers a test stops and starts again on the same port.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Claims `port` among the test processes of this machine until this process ends: a lock on a
// file named after it (the kernel lets go of it when the process ends, a crash included). A
// free port alone proves nothing: two tests could both find it free, and the one whose server
// is down between a stop and its restart binds nothing, so the other's server took it and the
// restart found it in use. Returns the lock's descriptor, or -1 when another process holds it.
inline int claimPort(int port) {
    auto dir = std::filesystem::temp_directory_path() / "tarvolo-test-ports";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    int fd = ::open((dir / std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A free loopback port below the kernel's range for ephemeral ports, claimed for this process
// (see claimPort), for a server that a test stops and starts again on the same port: a port
// the kernel hands out (to another test's port-0 server or to any outgoing connection, the
// test's own reconnecting client's included) could be taken in between.
inline int restartablePort() {
    static std::mutex claimedMutex;
    static std::vector<int> claimed;  // the locks, kept while the process lives
    int low = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range >> low;
    if (low <= 10001) throw std::runtime_error("no ports below the ephemeral range");
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> ports(10000, low - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        int port = ports(pick);
        int claim = claimPort(port);
        if (claim < 0) continue;
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) throw std::runtime_error("socket() failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (!free) {
            ::close(claim);
            continue;
        }
        std::lock_guard lock(claimedMutex);
        claimed.push_back(claim);
        return port;
    }
    throw std::runtime_error("no free loopback port below the ephemeral range");
}

// What holds a loopback TCP port now ("; held by: <state> pid <pid> (<name>)" for each
// socket on it), so a restart that lost its port says to whom.
inline std::string portHolders(int port) {
    std::map<std::string, std::string> inodes;  // socket inode -> TCP state (hex)
    std::ifstream table("/proc/net/tcp");
    std::string row;
    std::getline(table, row);  // the header
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, row)) {
        std::istringstream cells(row);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        cells >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        if (local.size() >= 5 && local.compare(local.size() - 5, 5, wanted) == 0)
            inodes[inode] = state;
    }
    std::string out;
    std::error_code ec;
    for (auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
        const auto pid = proc.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;  // self
        std::error_code fdEc;
        for (auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", fdEc)) {
            std::error_code linkEc;
            auto target = std::filesystem::read_symlink(fd.path(), linkEc).string();
            if (linkEc || target.rfind("socket:[", 0) != 0) continue;
            auto it = inodes.find(target.substr(8, target.size() - 9));
            if (it == inodes.end()) continue;
            std::ifstream comm(proc.path() / "comm");
            std::string name;
            std::getline(comm, name);
            out += "; held by: state " + it->second + " pid " + proc.path().filename().string() +
                   " (" + name + ")";
            inodes.erase(it);
        }
    }
    for (auto& [inode, state] : inodes)
        out += "; a socket in state " + state + " of no process (TIME_WAIT is 06)";
    return out.empty() ? "; nothing holds the port" : out;
}

// Keeps a stopped server's port bound while the server is down, as the server binds it
// (SO_REUSEADDR) but not listening: a connection to it is refused as by a stopped server, the
// server started again on it binds beside the hold, and a port something took all the same
// while the server was down is reported with its holders at once (the tests' own servers are
// kept out by claimPort).
class PortHold {
  public:
    explicit PortHold(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            throw std::runtime_error("the stopped server's port " + std::to_string(port) +
                                     " was taken" + portHolders(port));
        }
    }
    ~PortHold() { ::close(fd_); }
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace testsupport
