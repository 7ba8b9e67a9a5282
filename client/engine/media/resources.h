#pragma once
// Named assets: sprites by path ("Chest/Have/0"), sprite folders ("Chest/Have"
// → its sprites in name order, numeric parts compared as numbers), sound clips.
// The procedural art and sound modules fill it at start-up; game code loads by path.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/media/audio.h"
#include "engine/media/texture.h"

namespace engine {

class Resources {
public:
    explicit Resources(class Engine&) {}
    void addSprite(const std::string& path, SpritePtr sprite);
    void addClip(const std::string& path, AudioClipPtr clip);
    // The sprite at exactly this path, or nullptr.
    SpritePtr sprite(std::string_view path) const;
    // Every sprite directly in the folder, in natural name order ("2" before "10").
    std::vector<SpritePtr> loadAll(std::string_view folder) const;
    AudioClipPtr clip(std::string_view path) const;
    size_t spriteCount() const { return sprites_.size(); }
    std::vector<std::string> spritePaths() const;

private:
    std::map<std::string, SpritePtr, std::less<>> sprites_;
    std::map<std::string, AudioClipPtr, std::less<>> clips_;
};

// The current engine's resources.
Resources& resources();

}  // namespace engine
