#include "host/art.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/media/resources.h"
#include "host/art_parts.h"

namespace tarvolo::host {

namespace paint {

void later(Pieces& pieces, std::string_view path, std::function<void(Sink&)> draw) {
    pieces.push_back({{std::string(path)}, std::move(draw)});
}

void later(Pieces& pieces, std::vector<std::string> paths, std::function<void(Sink&)> draw) {
    pieces.push_back({std::move(paths), std::move(draw)});
}

void drawAll(const Pieces& pieces, Sink& sink) {
    for (const auto& piece : pieces) piece.draw(sink);
}

}  // namespace paint

namespace artparts {

namespace {
template <void (*List)(paint::Pieces&)>
void drawFamily(paint::Sink& sink) {
    paint::Pieces pieces;
    List(pieces);
    paint::drawAll(pieces, sink);
}
}  // namespace

void drawInterface(paint::Sink& sink) { drawFamily<listInterface>(sink); }
void drawIcons(paint::Sink& sink) { drawFamily<listIcons>(sink); }
void drawScenery(paint::Sink& sink) { drawFamily<listScenery>(sink); }
void drawWheel(paint::Sink& sink) { drawFamily<listWheel>(sink); }
void drawCards(paint::Sink& sink) { drawFamily<listCards>(sink); }
void drawSlotSymbols(paint::Sink& sink) { drawFamily<listSlotSymbols>(sink); }
void drawSlotScreen(paint::Sink& sink) { drawFamily<listSlotScreen>(sink); }
void drawChests(paint::Sink& sink) { drawFamily<listChests>(sink); }

}  // namespace artparts

namespace {

// The process's art: every piece of every family, each drawn at most once and
// shared by every engine. Pieces draw on their own surfaces, so preloading
// workers draw side by side with the main thread; whoever asks for a piece
// another thread is drawing waits for that drawing instead of starting its own.
class Catalogue {
  public:
    Catalogue() {
        using List = void (*)(paint::Pieces&);
        const List families[] = {artparts::listInterface,  artparts::listIcons,
                                 artparts::listScenery,    artparts::listWheel,
                                 artparts::listCards,      artparts::listSlotSymbols,
                                 artparts::listSlotScreen, artparts::listChests};
        for (List list : families) {
            paint::Pieces pieces;
            list(pieces);
            for (auto& piece : pieces) slots_.emplace_back(std::move(piece));
        }
    }
    // Preloading workers finish the piece at hand and stop.
    ~Catalogue() {
        stopping_ = true;
        for (auto& w : workers_) w.join();
    }

    size_t size() const { return slots_.size(); }
    const std::vector<std::string>& paths(size_t i) const { return slots_[i].piece.paths; }

    // The piece's sprites, drawn now unless drawn before. A drawing that throws is
    // not kept: the next request draws again.
    const paint::Sink& drawn(size_t i) {
        Slot& slot = slots_[i];
        std::call_once(slot.once, [&] {
            paint::Sink sink;
            slot.piece.draw(sink);
            slot.drawn = std::move(sink);
        });
        return slot.drawn;
    }

    // Starts workers drawing every piece not yet drawn, in catalogue order (once per process).
    void startPreload() {
        std::call_once(preloadStarted_, [this] {
            const size_t n =
                std::clamp<size_t>(std::thread::hardware_concurrency(), 2, kMaxWorkers);
            for (size_t w = 0; w < n; ++w) workers_.emplace_back([this] { preloadWork(); });
        });
    }
    // Waits for the preload started by startPreload to have drawn every piece.
    void awaitPreload() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return idleWorkers_ == workers_.size(); });
    }

  private:
    static constexpr size_t kMaxWorkers = 8;
    struct Slot {
        explicit Slot(paint::Piece p) : piece(std::move(p)) {}
        paint::Piece piece;
        std::once_flag once;
        paint::Sink drawn;
    };

    void preloadWork() {
        for (size_t i; !stopping_ && (i = next_++) < slots_.size();) {
            try {
                drawn(i);
            } catch (const std::exception& e) {
                engine::logError("preloading the art of \"" + slots_[i].piece.paths.front() +
                                 "\" failed: " + e.what());
            }
        }
        std::lock_guard lock(mutex_);
        ++idleWorkers_;
        finished_.notify_all();
    }

    std::deque<Slot> slots_;  // a deque: once_flags do not move
    std::once_flag preloadStarted_;
    std::vector<std::thread> workers_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable finished_;
    size_t idleWorkers_ = 0;
};

Catalogue& catalogue() {
    static Catalogue c;
    return c;
}

}  // namespace

void registerArt(engine::Resources& resources) {
    registerSprites(resources);
    registerSounds(resources);
}

void registerSprites(engine::Resources& resources) {
    Catalogue& c = catalogue();
    for (size_t i = 0; i < c.size(); ++i)
        resources.addLazyFamily(c.paths(i), [i] {
            const paint::Sink& drawn = catalogue().drawn(i);
            return engine::Resources::SpriteBatch(drawn.begin(), drawn.end());
        });
}

void preloadArt() {
    catalogue().startPreload();
    catalogue().awaitPreload();
}

void preloadArtInBackground() { catalogue().startPreload(); }

}  // namespace tarvolo::host
