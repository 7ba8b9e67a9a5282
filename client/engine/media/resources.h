#pragma once
// Named assets: sprites by path ("Chest/Have/0"), sprite folders ("Chest/Have"
// → its sprites in name order, numeric parts compared as numbers), sound clips.
// The procedural art and sound modules fill it at start-up; game code loads by path.
// A sprite may also be registered lazily: its path is known (listed, counted, seen by
// loadAll) from the start, and its factory runs on the first request, so start-up
// does not pay for art the first screens never show. Main thread only.
#include <functional>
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
    // Sprites by path, as a family factory returns them.
    using SpriteBatch = std::vector<std::pair<std::string, SpritePtr>>;
    using SpriteFactory = std::function<SpritePtr()>;
    using FamilyFactory = std::function<SpriteBatch()>;
    using ClipFactory = std::function<AudioClipPtr()>;

    explicit Resources(class Engine&) {}
    // Registers (or replaces) the sprite at `path`; an unnamed sprite is named after
    // the path's last part.
    void addSprite(const std::string& path, SpritePtr sprite);
    // Registers `path` now; `factory` makes its sprite on the first request.
    void addLazySprite(const std::string& path, SpriteFactory factory);
    // Registers every path of `paths` now; the first request of any of them runs
    // `factory` once, which returns the family's sprites by path. A listed path it does
    // not return (or returns empty) is dropped with a logged error; one it returns
    // unlisted is ignored with a logged warning.
    void addLazyFamily(const std::vector<std::string>& paths, FamilyFactory factory);
    // Registers (or replaces) the clip at `path`; an unnamed clip is named after the path.
    void addClip(const std::string& path, AudioClipPtr clip);
    // Registers `path` now; `factory` makes its clip on the first request (an empty
    // clip is dropped with a logged error).
    void addLazyClip(const std::string& path, ClipFactory factory);
    // The sprite at exactly this path (made now if it is lazy), or nullptr.
    SpritePtr sprite(std::string_view path) const;
    // Every sprite directly in the folder, in natural name order ("2" before "10"),
    // making the lazy ones among them.
    std::vector<SpritePtr> loadAll(std::string_view folder) const;
    // The clip at exactly this path (made now if it is lazy), or nullptr.
    AudioClipPtr clip(std::string_view path) const;
    // Registered sprite paths, made or not.
    size_t spriteCount() const { return sprites_.size(); }
    // Registered sprite paths in path order, without making any.
    std::vector<std::string> spritePaths() const;
    // Registered paths whose sprite is not made yet.
    size_t lazySpriteCount() const;

private:
    struct Family;
    struct Entry {
        SpritePtr sprite;
        std::shared_ptr<Family> family;  // set while the sprite is still to be made
    };
    // Runs the entry's family factory (if still pending) and returns the entry's sprite.
    SpritePtr make(std::string path) const;

    // Mutable: a request for a lazy sprite fills its entry in.
    mutable std::map<std::string, Entry, std::less<>> sprites_;
    mutable std::map<std::string, AudioClipPtr, std::less<>> clips_;
    mutable std::map<std::string, ClipFactory, std::less<>> lazyClips_;
};

// The current engine's resources.
Resources& resources();

}  // namespace engine
