// A library request ("libraryOpen") as the main page receives it. A request decodes or is refused
// with the system's own errors; a decoded request, sent again, decodes to the same request.
#include "app/editor_page/window_exchange/library_requests.h"
#include "fuzz/fuzz_input.h"

using namespace nuv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> value = fuzz::channelMessageOf(data, size);
    if (!value) return 0;
    std::optional<LibraryRequest> request;
    try {
        request = decodeLibraryRequest(*value);
    } catch (const NuvError&) {
        return 0;
    }
    if (const auto* created = std::get_if<NewDocumentRequest>(&*request))
        fuzz::requireValidDocument(created->document);
    const Json sent = encodeLibraryRequest(*request);
    fuzz::requireUnrefused(
        [&] {
            const Json again = readJson(fuzz::jsonTextOf(sent), QStringLiteral("bad"));
            return encodeLibraryRequest(decodeLibraryRequest(again)) == sent;
        },
        "a decoded request sent again decodes to the same request",
        "a decoded request sent again was refused");
    return 0;
}
