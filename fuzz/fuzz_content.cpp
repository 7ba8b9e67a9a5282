// libFuzzer entry of the "content" target (see client_targets.h).
#include "fuzz/client_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tarvolo::fuzz::content(data, size);
}
