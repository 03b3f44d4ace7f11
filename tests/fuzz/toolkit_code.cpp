// Toolkit code as pasted or loaded.
#include "domain/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return nuv::fuzzToolkitCode(data, size);
}
