// Project file bytes as opened from disk.
#include "domain/file_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return nuv::fuzzProjectFile(data, size);
}
