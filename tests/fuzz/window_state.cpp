// The window-state map as either page receives it from the host. A map decodes or is refused with
// the system's own errors; what decodes, written as text and read again, is the same map.
#include "app/editor_page/window_exchange/window_state_message.h"
#include "fuzz/fuzz_input.h"

using namespace nuv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> value = fuzz::channelMessageOf(data, size);
    if (!value) return 0;
    for (const auto reader : {WindowStateMessage::Reader::Main, WindowStateMessage::Reader::Toolbox}) {
        std::optional<WindowStateMessage> message;
        try {
            message = WindowStateMessage::decode(*value, reader);
        } catch (const NuvError&) {
            continue;
        }
        fuzz::requireValidDocument(message->document);
        for (const Formation& mirror : message->mirrors) fuzz::requireValidDocument(mirror);
        const Json map = message->encode();
        fuzz::require(static_cast<int>(map.size()) == kWindowStateKeyCount, "the map has every key");
        fuzz::requireUnrefused(
            [&] {
                const Json again = readJson(fuzz::jsonTextOf(map), QStringLiteral("bad"));
                return WindowStateMessage::decode(again, reader).encode() == map;
            },
            "a decoded state written again reads back the same", "a decoded state written again was refused");
    }
    return 0;
}
