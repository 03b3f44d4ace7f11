#pragma once

// What the fuzz targets share: the input bytes in the forms the decoders take, and the promise
// checks of the domain's own fuzz entry points.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "domain/errors.h"
#include "domain/fuzz_support.h"
#include "domain/json.h"

namespace nuv::fuzz {

using fuzz_detail::acceptedDocument;
using fuzz_detail::require;
using fuzz_detail::requireUnrefused;
using fuzz_detail::requireValidDocument;
using fuzz_detail::sameDocument;

inline std::string_view viewOf(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A message between engines as the host relays it: JSON text. None when the text is no JSON, which
// never reaches a decoder.
inline std::optional<Json> channelMessageOf(const std::uint8_t* data, std::size_t size) {
    try {
        return readJson(viewOf(data, size), QStringLiteral("bad"));
    } catch (const NuvError&) {
        return std::nullopt;
    }
}

// The relayed text of a value the system wrote itself; writing never fails for what a decoder
// accepted.
inline std::string relayText(const Json& value) {
    std::string text;
    requireUnrefused(
        [&] {
            text = writeJson(value);
            return true;
        },
        "a decoded message can be written", "a decoded message has no JSON text");
    return text;
}

}  // namespace nuv::fuzz
