// libFuzzer entry of the "server_content" target (see fuzz_targets.h).
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tarvolo::fuzz::serverContent(data, size);
}
