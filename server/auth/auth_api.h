#pragma once
// The sign-in service's calls by name, with JSON arguments and replies. The HTTP
// routes (POST /auth/v1/<method>) and the in-process client use this one table.
//
//   accounts.create      {email, displayName, photoUrl} -> {accountId, accountSecret, email, ...}
//   provider.signIn      {accountId, accountSecret, clientId} -> {idToken, serverAuthCode, email,
//   ...} provider.disconnect  {accountId, accountSecret} -> {} signInWithIdp        {idToken,
//   authCode} -> {uid, idToken, refreshToken, expiresIn, email, ...} token {refreshToken} -> the
//   same as signInWithIdp user                 bearer id token -> {uid, email, displayName,
//   photoUrl} signOut              {refreshToken} -> {} health               -> {status:
//   "available"}
// Errors: {"error": {"code": "...", "message": "..."}} with an HTTP status.
#include <boost/json.hpp>
#include <string>
#include <string_view>

#include "server/auth/auth_service.h"

namespace authsvc {

struct ApiReply {
    int status = 200;
    boost::json::object body;
};

ApiReply handleAuthApi(AuthService& service, std::string_view method,
                       const boost::json::object& args, const std::string& bearerToken);

}  // namespace authsvc
