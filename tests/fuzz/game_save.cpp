// Level save file bytes as imported.
#include "domain/file_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return nuv::fuzzGameSave(data, size);
}
