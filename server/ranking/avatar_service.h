#pragma once
// The avatar pictures: "SLOTs/PHP/uploadPNG.php" takes a multipart post with "game",
// "device", the device's "secret" and the file part "fileUpload" (a JPEG of at most
// 1 MB) and stores it as "<folder>/<game>/<device>.jpg", replacing the old one at once
// (temporary file, then rename); the reply is "Done". "SLOTs/PHP/avatars/<game>/<device>.jpg"
// serves it as image/jpeg. Names reach the file system only after matching the strict
// patterns of ranking_fields.h and device_registry.h.
#include <cstddef>
#include <memory>
#include <string>

#include "server/http/router.h"
#include "server/ranking/device_registry.h"

namespace ranking {

inline constexpr const char* kUploadRoute = "/SLOTs/PHP/uploadPNG.php";
inline constexpr const char* kAvatarsPrefix = "/SLOTs/PHP/avatars/";
inline constexpr size_t kMaxAvatarBytes = 1u << 20;

// Registers the upload and the download routes over `folder` (created when missing).
void installAvatarRoutes(httpsrv::Router& router, std::string folder,
                         std::shared_ptr<DeviceRegistry> registry);

}  // namespace ranking
