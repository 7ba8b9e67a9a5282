#pragma once
// Shared helpers of the server tests: temporary folders, an in-process server, signed-in users.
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
