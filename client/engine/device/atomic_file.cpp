/*
 * Replaces a file through a uniquely named sibling that is synced and then renamed, and reads
 * files back whole. The writer sweeps old leftovers first, writes and flushes the new sibling,
 * offers it to the hook, renames it and finally syncs the folder. The writer and the sweep share
 * one name prefix, which is how leftovers are recognised. Writing reports failure as text, with an
 * empty string for success.
 */
#include "engine/device/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {

namespace {

std::string tempPrefix(const std::filesystem::path& path) {
    return path.filename().string() + ".tmp.";
}

// Reads errno, so call it right after the failing call, before anything else can overwrite it.
std::string osError(const std::string& what, const std::filesystem::path& p) {
    return what + " " + p.string() + ": " + std::strerror(errno);
}

// Writes all bytes and flushes them to the device; "" or the error.
std::string writeAndSync(const std::filesystem::path& temp, std::string_view bytes) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return osError("cannot create", temp);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        // A signal arrived before any byte was written, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string e = osError("cannot write", temp);
            ::close(fd);
            return e;
        }
        // write() may accept fewer bytes than asked, so the loop goes on from where it stopped.
        p += n;
        left -= size_t(n);
    }
    if (::fsync(fd) != 0) {
        std::string e = osError("cannot flush", temp);
        ::close(fd);
        return e;
    }
    // Some file systems report a delayed write error only at close, so its result counts too.
    if (::close(fd) != 0) return osError("cannot close", temp);
    return {};
}

// Best effort: by now the rename has happened, so a failure here is not reported.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                const BeforeRenameHook& beforeRename) {
    // Together with the process id this keeps temporary names distinct across threads and
    // processes.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return "cannot create folder " + folder.string() + ": " + ec.message();
    }
    cleanStrayTemps(path);
    std::filesystem::path temp =
        folder / (tempPrefix(path) + std::to_string(::getpid()) + "." + std::to_string(counter++));
    if (std::string e = writeAndSync(temp, bytes); !e.empty()) {
        std::filesystem::remove(temp, ec);
        return e;
    }
    if (beforeRename && !beforeRename(temp))
        return "write of " + path.string() + " interrupted before rename";
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        std::string e = osError("cannot rename onto", path);
        std::filesystem::remove(temp, ec);
        return e;
    }
    syncFolder(folder);
    return {};
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = std::filesystem::exists(path) ? "cannot read " + path.string() : "";
        return std::nullopt;
    }
    std::ostringstream bytes;
    // An empty file sets the fail bit on the output stream, not on the input, so it comes back as
    // "" and not as nullopt.
    bytes << in.rdbuf();
    if (in.bad()) {
        if (error) *error = "cannot read " + path.string();
        return std::nullopt;
    }
    return bytes.str();
}

int cleanStrayTemps(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::string prefix = tempPrefix(path);
    int removed = 0;
    // A folder that cannot be opened sets ec, so the loop is skipped and the result is 0.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 && std::filesystem::remove(it->path(), ec)) ++removed;
    }
    return removed;
}

}  // namespace engine
