/*
 * Takes avatar uploads and serves them back from one folder per game. An upload passes its size,
 * form, name and picture checks first, then the device registry, and only then touches the disk,
 * where the new file replaces the old by a rename. The download route applies the same name checks
 * to the path before it builds a file name. The handlers share no lock: a download that runs
 * during an upload relies on the rename to see a whole picture.
 */
#include "server/ranking/avatar_service.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "server/ranking/jpeg_check.h"
#include "server/ranking/multipart_form.h"
#include "server/ranking/ranking_fields.h"

namespace ranking {

namespace {

// The nosniff header keeps browsers from guessing another content type for the text.
httpsrv::Response plain(int status, std::string text) {
    auto r = httpsrv::Response::text(status, std::move(text));
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return r;
}

// Writes `bytes` to `target` so that a reader sees the old file or the whole new one.
bool writeAtomically(const std::filesystem::path& target, std::string_view bytes,
                     std::string* error) {
    // The temporary file sits in the target's own folder because a rename is atomic only within
    // one file system. The random number keeps uploads for the same device apart, and O_EXCL makes
    // a name clash fail instead of sharing a file.
    std::random_device rd;
    const auto temp = target.parent_path() /
                      ("." + target.filename().string() + "." + std::to_string(rd()) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot create " + temp.string();
        return false;
    }
    size_t written = 0;
    // write() may take fewer bytes than it is given, so the loop goes on from where it stopped.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += size_t(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete picture.
    const bool ok = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    // On failure the target keeps its old content, since the rename is the only step that touches
    // it.
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        *error = "cannot write " + target.string();
        return false;
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // A folder that can't be opened or synced doesn't count as a failure, because readers already
    // see the new file.
    return true;
}

}  // namespace

void installAvatarRoutes(httpsrv::Router& router, std::string folder,
                         std::shared_ptr<DeviceRegistry> registry) {
    const std::filesystem::path root(folder);
    router.addSync("POST", kUploadRoute, [root, registry](const httpsrv::Request& request) {
        // A cheap test before parsing: 64 KB on top of the picture's limit leaves room for the
        // other fields and the part headers, 1,114,112 bytes in all. The picture's own size is
        // tested exactly once it has been extracted.
        if (request.body.size() > kMaxAvatarBytes + 64 * 1024)
            return plain(413, "the picture may be at most 1 MB");
        std::string why;
        auto parts = parseMultipartForm(request.header("content-type"), request.body, &why);
        if (!parts) return plain(400, why);
        std::string game, device, secret;
        const FormPart* file = nullptr;
        // When a field is repeated the last one wins, and a part counts only if its kind, file or
        // plain, fits its name. `file` points into `parts`, which must therefore live until the
        // picture is written.
        for (const FormPart& p : *parts) {
            if (p.isFile && p.name == "fileUpload")
                file = &p;
            else if (!p.isFile && p.name == "game")
                game = p.body;
            else if (!p.isFile && p.name == "device")
                device = p.body;
            else if (!p.isFile && p.name == "secret")
                secret = p.body;
        }
        if (!validGameName(game))
            return plain(400, "game must be 1 to 64 letters, digits, '_' or '-'");
        if (!validDeviceId(device))
            return plain(400, verdictText(DeviceRegistry::Verdict::BadRequest));
        if (!file) return plain(400, "the picture must come as the file part fileUpload");
        if (file->body.size() > kMaxAvatarBytes)
            return plain(413, "the picture may be at most 1 MB");
        if (!checkJpeg(file->body, JpegLimits{}, &why)) return plain(415, why);
        // The registry is asked last, so a request with a bad name or picture is turned away
        // before it gets there.
        auto verdict = registry->admit(device, secret);
        if (verdict != DeviceRegistry::Verdict::Admitted)
            return plain(verdictStatus(verdict), verdictText(verdict));
        std::error_code ec;
        const auto gameFolder = root / game;
        // An existing folder is not an error here, so the first and later uploads of a game take
        // the same path.
        std::filesystem::create_directories(gameFolder, ec);
        if (ec) return plain(503, "the picture could not be stored");
        if (!writeAtomically(gameFolder / (device + ".jpg"), file->body, &why)) {
            // The log gets the path and cause; the client gets a general text.
            spdlog::error("avatar upload: {}", why);
            return plain(503, "the picture could not be stored");
        }
        return plain(200, "Done");
    });

    router.addSync("GET", std::string(kAvatarsPrefix) + "*",
                   [root](const httpsrv::Request& request) {
                       // The path is already percent-decoded: an encoded '/' shows up here as a
                       // separator, so exactly two strict segments are accepted.
                       std::string_view rest(request.path);
                       rest.remove_prefix(std::string_view(kAvatarsPrefix).size());
                       // For "g/abc.jpg" the game is "g" and the file "abc.jpg", of which the
                       // device check later sees "abc".
                       const size_t slash = rest.find('/');
                       const auto notFound = [] { return plain(404, "no such avatar"); };
                       if (slash == std::string_view::npos) return notFound();
                       const std::string_view game = rest.substr(0, slash);
                       std::string_view file = rest.substr(slash + 1);
                       // Five characters are the least that leave a one-letter device before
                       // ".jpg".
                       if (!validGameName(game) || file.size() < 5 || !file.ends_with(".jpg"))
                           return notFound();
                       file.remove_suffix(4);
                       if (!validDeviceId(file)) return notFound();
                       std::ifstream in(root / std::string(game) / (std::string(file) + ".jpg"),
                                        std::ios::binary);
                       if (!in) return notFound();
                       std::ostringstream bytes;
                       bytes << in.rdbuf();
                       auto r = httpsrv::Response::text(200, bytes.str(), "image/jpeg");
                       // Caches must ask again before they reuse a copy, because a new upload
                       // appears under the same address.
                       r.headers.emplace_back("Cache-Control", "no-cache");
                       r.headers.emplace_back("X-Content-Type-Options", "nosniff");
                       return r;
                   });
}

}  // namespace ranking
