#pragma once
// Shared helpers of the server tests: temporary folders, an in-process server, signed-in users.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sdk/db/database.h"
#include "server/server.h"

namespace testsupport {

struct TempDir {
    std::filesystem::path dir;
    TempDir();
    ~TempDir();
    std::string str() const { return dir.string(); }
};

struct SignedInUser {
    std::string uid, idToken, refreshToken;
};
// Creates a provider account and signs it in at the server's sign-in service.
SignedInUser signUp(server::Server& server, const std::string& email);

// Starts a server on a port below the ephemeral range (see restartablePort), so a test can
// stop it and start it again on the same port; a port taken meanwhile is replaced by another.
std::unique_ptr<server::Server> startRestartable(server::ServeOptions options, std::string* error);

// A loopback TCP connection to `port` whose reads give up after 30 s (a bound on a broken
// server, not a timing assertion); receiveBuffer > 0 makes its receive buffer that small.
// Returns the socket, also when the connect failed (its reads then end at once).
int connectLoopback(uint16_t port, int receiveBuffer = 0);

// Hands out a user's token; a refresh asks the server's sign-in service.
class TestTokens : public sdk::db::TokenSource {
  public:
    TestTokens(server::Server& server, SignedInUser user)
        : server_(server), user_(std::move(user)) {}
    std::string currentToken() override;
    std::string refreshedToken() override;

  private:
    server::Server& server_;
    SignedInUser user_;
    std::mutex mutex_;
};

}  // namespace testsupport
