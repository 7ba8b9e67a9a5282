// Loopback ports for servers a test stops and starts again on the same port.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>

namespace testsupport {

// A free loopback port below the kernel's range for ephemeral ports, for a server that a
// test stops and starts again on the same port: a port the kernel hands out (to another
// test's port-0 server or to any outgoing connection, the test's own reconnecting client's
// included) could be taken in between.
inline int restartablePort() {
    int low = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range >> low;
    if (low <= 10001) throw std::runtime_error("no ports below the ephemeral range");
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> ports(10000, low - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        int port = ports(pick);
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) throw std::runtime_error("socket() failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free) return port;
    }
    throw std::runtime_error("no free loopback port below the ephemeral range");
}

}  // namespace testsupport
