#include "engine/media/resources.h"

#include <algorithm>
#include <cctype>

#include "engine/core/engine.h"

namespace engine {

namespace {
// "a2" < "a10": digit runs compare as numbers.
bool naturalLess(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t i2 = i, j2 = j;
            while (i2 < a.size() && std::isdigit(static_cast<unsigned char>(a[i2]))) ++i2;
            while (j2 < b.size() && std::isdigit(static_cast<unsigned char>(b[j2]))) ++j2;
            unsigned long long x = std::stoull(std::string(a.substr(i, i2 - i)));
            unsigned long long y = std::stoull(std::string(b.substr(j, j2 - j)));
            if (x != y) return x < y;
            i = i2;
            j = j2;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}
}  // namespace

void Resources::addSprite(const std::string& path, SpritePtr sprite) {
    if (sprite && sprite->name.empty()) sprite->name = path.substr(path.rfind('/') + 1);
    sprites_[path] = std::move(sprite);
}

void Resources::addClip(const std::string& path, AudioClipPtr clip) {
    if (clip && clip->name.empty()) clip->name = path;
    clips_[path] = std::move(clip);
}

SpritePtr Resources::sprite(std::string_view path) const {
    auto it = sprites_.find(path);
    return it == sprites_.end() ? nullptr : it->second;
}

std::vector<SpritePtr> Resources::loadAll(std::string_view folder) const {
    std::string prefix(folder);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    prefix += '/';
    std::vector<std::pair<std::string, SpritePtr>> found;
    for (auto it = sprites_.lower_bound(prefix); it != sprites_.end() && it->first.starts_with(prefix); ++it) {
        std::string rest = it->first.substr(prefix.size());
        if (rest.find('/') == std::string::npos) found.push_back({rest, it->second});
    }
    std::sort(found.begin(), found.end(), [](auto& x, auto& y) { return naturalLess(x.first, y.first); });
    std::vector<SpritePtr> out;
    for (auto& [n, s] : found) out.push_back(s);
    return out;
}

AudioClipPtr Resources::clip(std::string_view path) const {
    auto it = clips_.find(path);
    return it == clips_.end() ? nullptr : it->second;
}

std::vector<std::string> Resources::spritePaths() const {
    std::vector<std::string> out;
    for (auto& [k, v] : sprites_) out.push_back(k);
    return out;
}

Resources& resources() { return Engine::current().service<Resources>(); }

}  // namespace engine
