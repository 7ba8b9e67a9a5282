#include "engine/media/resources.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "engine/core/engine.h"
#include "engine/core/log.h"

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

struct Resources::Family {
    std::vector<std::string> paths;
    FamilyFactory factory;
    bool running = false;
};

namespace {
void nameAfterPath(const std::string& path, const SpritePtr& sprite) {
    if (sprite && sprite->name.empty()) sprite->name = path.substr(path.rfind('/') + 1);
}
}  // namespace

void Resources::addSprite(const std::string& path, SpritePtr sprite) {
    nameAfterPath(path, sprite);
    sprites_[path] = {std::move(sprite), nullptr};
}

void Resources::addLazySprite(const std::string& path, SpriteFactory factory) {
    addLazyFamily({path}, [path, factory = std::move(factory)]() -> SpriteBatch {
        return {{path, factory()}};
    });
}

void Resources::addLazyFamily(const std::vector<std::string>& paths, FamilyFactory factory) {
    auto family = std::make_shared<Family>(Family{paths, std::move(factory)});
    for (const auto& path : paths) sprites_[path] = {nullptr, family};
}

SpritePtr Resources::make(std::string path) const {
    auto it = sprites_.find(path);
    if (it == sprites_.end()) return nullptr;
    if (!it->second.family) return it->second.sprite;
    std::shared_ptr<Family> family = it->second.family;
    if (family->running) {
        // The factory asked for one of its own sprites: it cannot have it yet.
        logError("sprite factory of \"" + path + "\" asked for its own family");
        return nullptr;
    }
    family->running = true;
    SpriteBatch made;
    try {
        made = family->factory();
    } catch (const std::exception& e) {
        logError("sprite factory of \"" + path + "\" failed: " + e.what());
    }
    family->running = false;
    // Only entries still waiting on this family take its sprites: a path registered
    // again meanwhile keeps the newer registration.
    auto waiting = [&](const std::string& p) {
        auto e = sprites_.find(p);
        return e != sprites_.end() && e->second.family == family ? e : sprites_.end();
    };
    for (auto& [p, s] : made) {
        auto e = waiting(p);
        if (e == sprites_.end()) {
            logWarning("sprite factory made \"" + p + "\", which it did not register");
            continue;
        }
        if (!s) continue;
        nameAfterPath(p, s);
        e->second = {std::move(s), nullptr};
    }
    for (const auto& p : family->paths) {
        auto e = waiting(p);
        if (e == sprites_.end()) continue;
        logError("sprite factory did not make \"" + p + "\"");
        sprites_.erase(e);
    }
    return sprite(path);
}

void Resources::addClip(const std::string& path, AudioClipPtr clip) {
    if (clip && clip->name.empty()) clip->name = path;
    lazyClips_.erase(path);
    clips_[path] = std::move(clip);
}

void Resources::addLazyClip(const std::string& path, ClipFactory factory) {
    clips_.erase(path);
    lazyClips_[path] = std::move(factory);
}

SpritePtr Resources::sprite(std::string_view path) const {
    auto it = sprites_.find(path);
    if (it == sprites_.end()) return nullptr;
    return it->second.family ? make(it->first) : it->second.sprite;
}

std::vector<SpritePtr> Resources::loadAll(std::string_view folder) const {
    std::string prefix(folder);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    prefix += '/';
    std::vector<std::string> found;
    for (auto it = sprites_.lower_bound(prefix);
         it != sprites_.end() && it->first.starts_with(prefix); ++it)
        if (it->first.find('/', prefix.size()) == std::string::npos) found.push_back(it->first);
    std::sort(found.begin(), found.end(), [&](auto& x, auto& y) {
        return naturalLess(std::string_view(x).substr(prefix.size()),
                           std::string_view(y).substr(prefix.size()));
    });
    // Made after the listing: making may drop a path a factory failed to make.
    std::vector<SpritePtr> out;
    for (auto& path : found) {
        auto it = sprites_.find(path);
        if (it == sprites_.end()) continue;
        if (!it->second.family) {
            out.push_back(it->second.sprite);
            continue;
        }
        if (SpritePtr made = make(path)) out.push_back(std::move(made));
    }
    return out;
}

AudioClipPtr Resources::clip(std::string_view path) const {
    if (auto it = clips_.find(path); it != clips_.end()) return it->second;
    auto lazy = lazyClips_.find(path);
    if (lazy == lazyClips_.end()) return nullptr;
    // Off the list before it runs: a factory asking for its own clip gets nothing.
    const std::string name = lazy->first;
    ClipFactory factory = std::move(lazy->second);
    lazyClips_.erase(lazy);
    AudioClipPtr made;
    try {
        made = factory();
    } catch (const std::exception& e) {
        logError("clip factory of \"" + name + "\" failed: " + e.what());
        return nullptr;
    }
    if (!made) {
        logError("clip factory did not make \"" + name + "\"");
        return nullptr;
    }
    if (made->name.empty()) made->name = name;
    clips_[name] = made;
    return made;
}

std::vector<std::string> Resources::spritePaths() const {
    std::vector<std::string> out;
    for (auto& [k, v] : sprites_) out.push_back(k);
    return out;
}

size_t Resources::lazySpriteCount() const {
    return size_t(std::count_if(sprites_.begin(), sprites_.end(),
                                [](auto& e) { return e.second.family != nullptr; }));
}

Resources& resources() { return Engine::current().service<Resources>(); }

}  // namespace engine
