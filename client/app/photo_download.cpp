/*
 * Fetches a picture over the network as a coroutine and puts it on the photo image; an empty
 * address, a failed request or an empty picture leaves that image as it was.
 */
#include "app/game_controller.h"
#include "engine/core/log.h"
#include "engine/net/web_request.h"

namespace tarvolo {

// The address is taken by value, so the coroutine still owns it for the log line after it resumes.
engine::Routine GameController::DownloadPhoto(std::string MediaUrl) {
    // An account without a picture keeps the placeholder; there is nothing to request.
    if (MediaUrl.empty()) co_return;
    auto request = engine::net::WebRequest::getTexture(MediaUrl).send();
    co_await engine::net::untilDone(request);
    const auto result = request.result();
    if (result == engine::net::RequestResult::ConnectionError ||
        result == engine::net::RequestResult::ProtocolError) {
        engine::logWarning(request.error());
        co_return;
    }
    const auto& picture = request.picture();
    if (picture.empty()) {
        engine::logWarning("DownloadPhoto: " + MediaUrl + " gave no picture");
        co_return;
    }
    auto texture = std::make_shared<engine::Texture2D>(picture.width, picture.height);
    texture->pixels() = picture.rgba;
    texture->setReadable(true);
    texture->name = "photo";
    // Looked up after the wait, since the image may have gone meanwhile.
    if (auto* img = photoImg.get()) {
        img->texture = texture;
        img->color = engine::Color::white();
    }
}

}  // namespace tarvolo
