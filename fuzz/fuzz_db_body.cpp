// libFuzzer entry of the "db_body" target (see fuzz_targets.h).
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tarvolo::fuzz::dbBody(data, size);
}
