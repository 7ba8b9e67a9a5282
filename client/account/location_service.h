#pragma once
// LocationService: when the main scene starts, asks the device for its
// position (20 seconds at most) and writes latitude and longitude, rounded to
// four places, into the player record.
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace tarvolo {

class LocationService : public engine::Cloneable<LocationService> {
  public:
    void start() override;
    engine::Routine locate();
};

}  // namespace tarvolo
