#pragma once
// The version file the game checks at start ("/tarvolo/version.json"): a small
// JSON file an operator edits ({"new_version": ..., "old_version": ...}). It is
// read again for every request, so an edit takes effect without a restart.
#include <string>

#include "server/http/router.h"

namespace server {

// The version file shipped with the game: $TARVOLO_CONTENT_DIR/server/version.json, else the
// source tree's content/server/version.json.
std::string defaultVersionFile();

// Serves `file` at GET /tarvolo/version.json: 200 with its text, or 404 when it cannot be read
// (the game then shows its update alert, as for any reply without the two versions).
void installVersionFile(httpsrv::Router& router, std::string file);

}  // namespace server
