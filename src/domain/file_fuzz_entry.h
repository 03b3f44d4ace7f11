#pragma once

// Entry points for fuzzing the decoders of outside files: each takes raw bytes, as a file or a
// paste would bring them, and returns normally when the decoder either read them or refused them
// with the system's own error. Any other exception, a crash or a sanitizer report is a defect.

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

#include "domain/archive_bundle.h"
#include "domain/errors.h"
#include "domain/formation_exchange.h"
#include "domain/game_save_codec.h"
#include "domain/project_codec.h"
#include "domain/text.h"

namespace nuv::fuzz {

inline QByteArrayView bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArrayView(data, static_cast<qsizetype>(size));
}

inline void gameSave(const std::uint8_t* data, std::size_t size) {
    try {
        GameSaveCodec::decode(bytesOf(data, size));
    } catch (const NuvError&) {
    }
}

inline void projectFile(const std::uint8_t* data, std::size_t size) {
    try {
        ProjectCodec::decodeBytes(bytesOf(data, size));
    } catch (const NuvError&) {
    }
}

// The bytes as the library's open-file action meets them: strict UTF-8, then a collection when
// recognised.
inline void archiveBundle(const std::uint8_t* data, std::size_t size) {
    const auto text = decodeUtf8Strict(bytesOf(data, size));
    if (!text) return;
    try {
        if (ArchiveBundle::recognizes(*text)) ArchiveBundle::decode(*text);
    } catch (const NuvError&) {
    }
}

// Any pasted or loaded formation text, through format detection.
inline void formationText(const std::uint8_t* data, std::size_t size) {
    const auto text = decodeUtf8Strict(bytesOf(data, size));
    if (!text) return;
    try {
        FormationExchange::decode(*text);
    } catch (const NuvError&) {
    }
}

}  // namespace nuv::fuzz
