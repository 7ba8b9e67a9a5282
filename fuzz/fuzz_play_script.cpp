// libFuzzer entry of the "play_script" target (see client_targets.h).
#include "fuzz/client_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tarvolo::fuzz::playScript(data, size);
}
