// Archive collection file bytes as the library opens them.
#include "domain/file_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return nuv::fuzzArchiveBundle(data, size);
}
