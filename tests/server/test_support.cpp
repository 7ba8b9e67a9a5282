/*
 * Gives the server tests their surroundings: a folder that lives as long as its object, a server
 * on a port it can be restarted on, a signed-in user with tokens, and a raw loopback socket. The
 * sign-in helpers call the server's auth service directly in the same process, not over the
 * network.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback_port.h"
#include "server/auth/auth_service.h"

namespace testsupport {

// Process id and counter keep folders apart between and within test runs; a leftover of the same
// name is emptied first.
TempDir::TempDir() {
    static int n = 0;
    dir = std::filesystem::temp_directory_path() /
          ("tarvolo-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload doesn't throw, which matters in a destructor.
    std::filesystem::remove_all(dir, ec);
}

std::unique_ptr<server::Server> startRestartable(server::ServeOptions options, std::string* error) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        // `options` is a copy, so the caller's port stays as it was.
        options.port = static_cast<uint16_t>(restartablePort());
        if (auto server = server::Server::start(options, error)) return server;
    }
    return nullptr;
}

// Each step needs the previous one's result, so a failure throws instead of returning a half-made
// user.
SignedInUser signUp(server::Server& server, const std::string& email) {
    auto& auth = server.auth();
    auto account = auth.createAccount(email, "Player", "");
    if (!account.ok()) throw std::runtime_error(account.error.message);
    auto provider = auth.providerSignIn(account.value->account.accountId,
                                        account.value->accountSecret, "tarvolo-web-client");
    if (!provider.ok()) throw std::runtime_error(provider.error.message);
    auto session = auth.signInWithIdp(provider.value->idToken, provider.value->serverAuthCode);
    if (!session.ok()) throw std::runtime_error(session.error.message);
    return {session.value->user.uid, session.value->idToken, session.value->refreshToken};
}

std::string TestTokens::currentToken() {
    std::lock_guard lock(mutex_);
    return user_.idToken;
}

std::string TestTokens::refreshedToken() {
    std::lock_guard lock(mutex_);
    auto r = server_.auth().refresh(user_.refreshToken);
    // A failed refresh keeps the old token and returns an empty string.
    if (r.ok()) user_.idToken = r.value->idToken;
    return r.ok() ? user_.idToken : std::string();
}

int connectLoopback(uint16_t port, int receiveBuffer) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before connecting, because TCP settles its window scaling in the handshake.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

}  // namespace testsupport
