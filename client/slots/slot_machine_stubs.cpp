// Temporary bodies of the members not built yet; each moves to its concern's file.
#include "slots/slot_machine.h"

namespace tarvolo::slots {
}  // namespace tarvolo::slots
