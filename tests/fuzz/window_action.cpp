// A toolbox command ("mainAction") as the main page receives it from the host. A message and its
// command either decode or are refused with the system's own errors; a decoded command, sent again,
// decodes to the same command.
#include "app/editor_page/window_exchange/window_actions.h"
#include "fuzz/fuzz_input.h"

using namespace nuv;

namespace {

Json wireForm(const EncodedAction& encoded) {
    return Json{{"name", toUtf8(encoded.name)}, {"payload", encoded.payload.value_or(Json())}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> value = fuzz::channelMessageOf(data, size);
    if (!value) return 0;
    std::optional<MainAction> action;
    try {
        const MainActionMessage message = MainActionMessage::decode(*value);
        fuzz::require(MainActionMessage::decode(message.encode()).encode() == message.encode(),
                      "the message around a command reads back");
        action = decodeMainAction(message.action, message.payload ? &*message.payload : nullptr);
    } catch (const NuvError&) {
        return 0;
    }
    if (!action) return 0;
    if (const auto* navigate = std::get_if<NavigateAction>(&*action))
        fuzz::requireValidDocument(navigate->document);
    const EncodedAction sent = encodeMainAction(*action);
    fuzz::requireUnrefused(
        [&] {
            const std::optional<MainAction> again =
                decodeMainAction(sent.name, sent.payload ? &*sent.payload : nullptr);
            if (!again) return false;
            const Json wire = wireForm(sent);
            return wireForm(encodeMainAction(*again)) == wire && !fuzz::jsonTextOf(wire).empty();
        },
        "a decoded command sent again decodes to the same command",
        "a decoded command sent again was refused");
    return 0;
}
