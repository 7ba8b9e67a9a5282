/*
 * Steps a sprite list through the Image and SpriteRenderer found on its own object, with one
 * engine routine doing the timing. Enabling the object or calling Gif() looks the renderers up,
 * loads the frames and replaces the routine. frames() then shows a frame, waits timeWait and moves
 * on until it ends, loops or fades out.
 */
#include "fx/gif_image.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/media/resources.h"

namespace tarvolo::fx {

void GifImage::onEnable() {
    // An earlier fade leaves the image at a low alpha, so it is made opaque before the replay.
    if (blurHide) ChangeAnpha(1);
    Gif();
}

void GifImage::onCloned(const engine::CloneMap& map) {
    // The copy owns no routine yet; its renderers are looked up again by Gif().
    gif = {};
    sp = map.remap(sp);
    spr = map.remap(spr);
}

void GifImage::ChangeAnpha(float a) {
    auto* image = gameObject().getComponent<engine::Image>();
    if (!image) return;
    image->color.a = a;
}

void GifImage::Gif() {
    sp = engine::Ref<engine::Image>(gameObject().getComponent<engine::Image>());
    spr = engine::Ref<engine::SpriteRenderer>(gameObject().getComponent<engine::SpriteRenderer>());
    // With no path set, the frames already in lstSprite are played.
    if (!gifPath.empty()) {
        lstSprite.clear();
        for (auto& s : engine::resources().loadAll(gifPath))
            if (s) lstSprite.push_back(s);
    }
    if (lstSprite.empty()) return;
    // Two live routines would both write sprites and current_, so the old one is stopped first.
    gif.stop();
    current_ = -1;
    gif = startRoutine(frames());
}

engine::Routine GifImage::frames() {
    int index = 0;
    // Steps that showed no frame; a list of missing frames (or a loop start past
    // the end) would otherwise spin forever inside one frame.
    size_t idle = 0;
    while (true) {
        const int count = int(lstSprite.size());
        if (blurHide && index >= count - kFadeFrames) {
            if (index >= count) {
                gameObject().setActive(false);
                co_return;
            }
            // With 24 frames the alpha is 1.0 at index 14 and 0.1 at index 23; index 24 hides the
            // object. blurHide takes precedence over loop.
            ChangeAnpha(float(count - index) / kFadeFrames);
        }
        if (!blurHide && index >= count) {
            if (!loop) co_return;
            index = from;
        }
        if (index < 0 || index >= count || !lstSprite[size_t(index)]) {
            ++index;
            if (++idle > lstSprite.size() + 1) {
                engine::logWarning("GifImage '" + gameObject().name() +
                                   "': no frame to show, sequence stopped");
                co_return;
            }
            continue;
        }
        idle = 0;
        current_ = index;
        const auto& frame = lstSprite[size_t(index)];
        if (auto* image = sp.get()) image->sprite = frame;
        if (auto* renderer = spr.get()) renderer->sprite = frame;
        co_await engine::WaitForSeconds{timeWait};
        ++index;
    }
}

}  // namespace tarvolo::fx
