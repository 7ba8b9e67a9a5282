#pragma once
// The device's picture picker. The game asks for one picture; the answer is the chosen
// file's path, given by whoever stands in for the phone's gallery: a script or a test
// (`choose(path)`), a file dropped on the window, or the game's own list of the pictures
// in the pictures folder (`picturesIn`). Only PNG and JPEG files are accepted.
//
//   ImagePicker::get().pickImage([](const std::string& path) { loadImage(path); });
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace sdk::picker {

struct PickOptions {
    // Ask for a square picture (a gallery with a crop step crops it; the stand-in cannot,
    // so callers scale what they get).
    bool cropSquare = true;
};

class ImagePicker {
  public:
    using Picked = std::function<void(const std::string& path)>;

    explicit ImagePicker(engine::Engine& engine);
    // The current engine's picker.
    static ImagePicker& get();

    // Opens the picker for one picture; `onPicked` runs once with the chosen path. A new
    // request replaces one still open (its callback never runs).
    void pickImage(Picked onPicked, PickOptions options = {});
    // Whether a request waits for an answer.
    bool isOpen() const { return static_cast<bool>(pending_); }
    const PickOptions& options() const { return options_; }
    // Answers the open request with `path`: false with *error when none is open or the
    // file is not a PNG or JPEG picture (the request then stays open).
    bool choose(const std::string& path, std::string* error = nullptr);
    // Closes the open request without an answer.
    void cancel() { pending_ = nullptr; }

    // Whether the file starts like a PNG or a JPEG.
    static bool isPicture(const std::string& path);
    // The PNG and JPEG files directly in `folder`, by name (at most `limit`).
    static std::vector<std::string> picturesIn(const std::string& folder, size_t limit = 50);
    // Where the player's pictures are: $TARVOLO_PICTURES_DIR, else $XDG_PICTURES_DIR, else
    // ~/Pictures.
    static std::string picturesFolder();

  private:
    Picked pending_;
    PickOptions options_;
};

}  // namespace sdk::picker
