#pragma once

// Entry points for a coverage-guided fuzzer over the decoders of outside files, in the usual
// "bytes in, 0 out" shape. Refusal with a NuvError is the normal outcome and is swallowed. What a
// decoder accepts must keep its promises, checked here: the result is a valid document (its JSON
// reads back unchanged) and writing it again reads back the same. A broken promise throws
// std::logic_error, which a fuzzer reports as a crash; so does anything else that escapes.

#include <QByteArrayView>
#include <QDateTime>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "domain/archive_bundle.h"
#include "domain/errors.h"
#include "domain/formation_exchange.h"
#include "domain/fuzz_support.h"
#include "domain/game_save_codec.h"
#include "domain/json.h"
#include "domain/project_codec.h"
#include "domain/text.h"

namespace nuv {

namespace fuzz_detail {

inline QByteArrayView bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArrayView(data, static_cast<qsizetype>(size));
}

}  // namespace fuzz_detail

// PC level save: whatever is imported can be stored and read back as an archive.
inline int fuzzGameSave(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_detail;
    try {
        const GameSaveImport result = GameSaveCodec::decode(bytesOf(data, size));
        requireValidDocument(result.formation());
        require(result.notes().size() == 2 || result.notes().size() == 3, "two or three notes");
    } catch (const NuvError&) {
    }
    return 0;
}

// Project file bytes: a decoded project writes and reads back the same formation.
inline int fuzzProjectFile(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_detail;
    const auto formation = acceptedDocument([&] { return ProjectCodec::decodeBytes(bytesOf(data, size)); });
    if (!formation) return 0;
    requireUnrefused(
        [&] { return sameDocument(ProjectCodec::decode(ProjectCodec::encode(*formation)), *formation); },
        "project file round-trips", "a decoded project failed to round-trip");
    return 0;
}

// Collection file bytes as the library's open-file action meets them (strict UTF-8, recognised
// first): the entries written again read back the same.
inline int fuzzArchiveBundle(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_detail;
    const auto text = decodeUtf8Strict(bytesOf(data, size));
    if (!text || !ArchiveBundle::recognizes(*text)) return 0;
    QList<ArchiveBundleEntry> entries;
    try {
        entries = ArchiveBundle::decode(*text);
    } catch (const NuvError&) {
        return 0;
    }
    QList<ArchiveRecord> records;
    for (const ArchiveBundleEntry& e : entries) {
        requireValidDocument(e.document());
        records.append(ArchiveRecord(QStringLiteral("fuzz"), e.name(), e.note(), e.tags(), e.favorite(),
                                     e.document(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)));
    }
    QList<ArchiveBundleEntry> again;
    try {
        again = ArchiveBundle::decode(ArchiveBundle::encode(records));
    } catch (const NuvError& e) {
        // Indenting can push a collection just under the reading limit over the writing limit;
        // any other refusal of entries that were just read is a broken promise.
        if (e.message() == QStringLiteral("批量存档文件超过 8 MiB，请分批导出")) return 0;
        throw std::logic_error("a decoded collection failed to write again");
    }
    require(again.size() == entries.size(), "collection keeps its entries");
    for (qsizetype i = 0; i < entries.size(); ++i) {
        require(again[i].name() == entries[i].name() && again[i].note() == entries[i].note() &&
                    again[i].tags() == entries[i].tags() && again[i].favorite() == entries[i].favorite() &&
                    sameDocument(again[i].document(), entries[i].document()),
                "collection entry round-trips");
    }
    return 0;
}

// Any pasted or loaded formation text, through format detection: the result is a valid document.
inline int fuzzFormationText(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_detail;
    const auto text = decodeUtf8Strict(bytesOf(data, size));
    if (!text) return 0;
    acceptedDocument([&] { return FormationExchange::decode(*text); });
    return 0;
}

}  // namespace nuv
