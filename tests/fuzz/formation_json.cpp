// Formation document JSON as stored, sent between engines and embedded in files. Whatever is accepted is a
// valid document whose written text reads back to the same text.
#include "domain/formation.h"
#include "fuzz/fuzz_input.h"

using namespace nuv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto formation = fuzz::acceptedDocument(
        [&] { return Formation::fromJson(readJson(fuzz::viewOf(data, size), QStringLiteral("bad"))); });
    if (!formation) return 0;
    const std::string text = fuzz::jsonTextOf(formation->toJson());
    fuzz::requireUnrefused(
        [&] {
            return writeJson(Formation::fromJson(readJson(text, QStringLiteral("bad"))).toJson()) == text;
        },
        "a written document reads back to the same text", "a written document failed to read back");
    return 0;
}
