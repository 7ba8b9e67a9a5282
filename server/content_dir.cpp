/*
 * Picks the content folder: the environment variable is consulted on each call, while the fallback
 * is worked out once and kept.
 */
#include "server/content_dir.h"

#include <cstdlib>
#include <filesystem>

#include "build_paths.h"

namespace server {

std::string contentDir() {
    if (const char* dir = std::getenv("TARVOLO_CONTENT_DIR"); dir && *dir) return dir;
    static const std::string found = [] {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            // For example, /usr/bin/x leads to /usr/share/tarvolo/content.
            const auto installed = exe.parent_path().parent_path() / "share/tarvolo/content";
            if (std::filesystem::is_directory(installed, ec)) return installed.string();
        }
        return std::string(TARVOLO_SOURCE_DIR) + "/content";
    }();
    return found;
}

}  // namespace server
