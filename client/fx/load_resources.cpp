/*
 * Requests the listed folders in turn; a folder listed twice is counted twice.
 */
#include "fx/load_resources.h"

#include "engine/media/resources.h"

namespace tarvolo::fx {

void LoadResources::awake() {
    loaded_ = 0;
    for (const auto& folder : resourcePath) loaded_ += engine::resources().loadAll(folder).size();
}

}  // namespace tarvolo::fx
