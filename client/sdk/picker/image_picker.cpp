/*
 * Holds at most one request for a picture and answers it with the absolute path of a file whose
 * first bytes look like PNG or JPEG. The same content check filters the folder listing, so a
 * listed file passes choose() as long as it stays unchanged.
 */
#include "sdk/picker/image_picker.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/engine.h"

namespace sdk::picker {

ImagePicker::ImagePicker(engine::Engine&) {}

ImagePicker& ImagePicker::get() { return engine::Engine::current().service<ImagePicker>(); }

void ImagePicker::pickImage(Picked onPicked, PickOptions options) {
    pending_ = std::move(onPicked);
    options_ = options;
}

bool ImagePicker::choose(const std::string& path, std::string* error) {
    if (!pending_) {
        if (error) *error = "no picture was asked for";
        return false;
    }
    if (!isPicture(path)) {
        if (error) *error = path + " is not a PNG or JPEG picture";
        return false;
    }
    // The callback may open the picker again: clear the request first.
    Picked picked = std::move(pending_);
    // A moved-from std::function has an unspecified state, so the explicit reset is what makes
    // isOpen() false before the callback runs.
    pending_ = nullptr;
    picked(std::filesystem::absolute(path).string());
    return true;
}

bool ImagePicker::isPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[8] = {};
    // A missing file, or one shorter than eight bytes, fails this read and is not a picture.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    const bool png = head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
    const bool jpeg = head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    return png || jpeg;
}

std::vector<std::string> ImagePicker::picturesIn(const std::string& folder, size_t limit) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing; the loop ends
    // and the list holds what was found so far, possibly nothing.
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string ext = it->path().extension().string();
        // Lower-casing lets "A.JPG" match; the copy is only used for the comparison, and the
        // returned path keeps its case.
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (ext != ".png" && ext != ".jpg" && ext != ".jpeg") continue;
        if (isPicture(it->path().string())) out.push_back(it->path().string());
    }
    // Directory order is unspecified, so sorting must come before the cut: c, a, b with a limit of
    // 2 gives a, b.
    std::sort(out.begin(), out.end());
    if (out.size() > limit) out.resize(limit);
    return out;
}

std::string ImagePicker::picturesFolder() {
    // A variable that is set but empty counts as unset and falls through to the next choice.
    if (const char* d = std::getenv("TARVOLO_PICTURES_DIR"); d && *d) return d;
    if (const char* d = std::getenv("XDG_PICTURES_DIR"); d && *d) return d;
    if (const char* home = std::getenv("HOME"); home && *home)
        return (std::filesystem::path(home) / "Pictures").string();
    return ".";
}

}  // namespace sdk::picker
