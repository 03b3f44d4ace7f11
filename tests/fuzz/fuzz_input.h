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

// A message between engines, read from JSON text: every channel value but bytes and non-finite
// numbers, which no decoder here takes. None when the text is no JSON.
inline std::optional<Json> channelMessageOf(const std::uint8_t* data, std::size_t size) {
    try {
        return readJson(viewOf(data, size), QStringLiteral("bad"));
    } catch (const NuvError&) {
        return std::nullopt;
    }
}

// The JSON text of a message the system wrote itself from what a decoder accepted; writing it never
// fails.
inline std::string jsonTextOf(const Json& value) {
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
