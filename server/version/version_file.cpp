/*
 * Answers a GET route with the text of a JSON file on disk, or logs a warning and replies 404 when
 * the file cannot be opened.
 */
#include "server/version/version_file.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "server/content_dir.h"

namespace server {

std::string defaultVersionFile() {
    return contentDir() + "/server/version.json";
}

void installVersionFile(httpsrv::Router& router, std::string file) {
    // The path is captured by value because the handler runs long after this call's parameter is
    // gone.
    router.addSync("GET", "/tarvolo/version.json", [file](const httpsrv::Request&) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            spdlog::warn("version file {} cannot be read", file);
            return httpsrv::Response::error(404, "No version file");
        }
        std::stringstream text;
        text << in.rdbuf();
        httpsrv::Response r = httpsrv::Response::text(200, text.str(), "application/json");
        r.headers.emplace_back("Cache-Control", "no-cache");
        return r;
    });
}

}  // namespace server
