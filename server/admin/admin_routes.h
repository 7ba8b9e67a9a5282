#pragma once
// The back office over HTTP: web pages under /admin and JSON calls under /admin/api
// (what `tarvolo admin` uses), behind operator sessions. Only /admin/login and the
// style sheet and script answer without a session; every other path refuses (401,
// or a redirect to the login page for a page request). Every POST must carry the
// session's CSRF token (form field "csrf" or header X-CSRF-Token).
//
// Config, the "admin" object of `tarvolo serve --config`:
//   {"operators": [{"name": "ana", "passwordHash": "pbkdf2-sha256$..."}],
//    "sessionIdleMinutes": 30, "sessionHours": 12, "secureCookies": false}
// (`tarvolo admin hash-password` makes a passwordHash; secureCookies for a TLS front.)
#include <boost/json.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/admin/operator_sessions.h"

namespace httpsrv {
class Router;
}
namespace treedb {
class TreeDb;
}
namespace authsvc {
class AuthService;
}

namespace admin {

struct BackOfficeConfig {
    std::vector<OperatorAccount> operators;
    SessionOptions sessions;
    bool secureCookies = false;  // adds Secure to the cookies (served behind TLS)
};

// The config from the "admin" section; nullopt with *error for a malformed one.
std::optional<BackOfficeConfig> parseBackOfficeConfig(const boost::json::object& section,
                                                      std::string* error);

class BackOfficeService;

// Opens the back office's store in dataDir and registers its routes. The routes keep the
// service alive; nullptr with *error when the store cannot be opened.
std::shared_ptr<BackOfficeService> installBackOffice(httpsrv::Router& router, treedb::TreeDb& db,
                                                     authsvc::AuthService& auth,
                                                     const std::string& dataDir,
                                                     const BackOfficeConfig& config,
                                                     std::function<int64_t()> clock,
                                                     std::string* error);

}  // namespace admin
