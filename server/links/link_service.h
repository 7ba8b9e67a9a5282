#pragma once
// The short-link service of the invitation links. A signed-in player asks for
// a short link to a long link; the short link's path is long and random, so
// links cannot be guessed or listed. Opening a short link redirects to its long
// link. Links live in a SQLite file in the data folder.
//
//   POST /l/shortLinks   form: longLink, androidPackageName, iosBundleId
//                        (Authorization: Bearer <id token>)
//        -> 200 {"shortLink": "<base>/l/<24 random hex digits>"}
//   GET  /l/<id>         -> 302 to the long link; 404 when unknown
#include <memory>
#include <string>

#include "server/http/router.h"

namespace authsvc {
class AuthService;
}

namespace server {

// Registers the routes; false with *error when the link file cannot be opened.
bool installLinkService(httpsrv::Router& router, authsvc::AuthService& auth,
                        const std::string& dataDir, std::string* error);

}  // namespace server
