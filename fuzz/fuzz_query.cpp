// libFuzzer entry of the "query" target (see fuzz_targets.h).
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tarvolo::fuzz::query(data, size);
}
