#pragma once

// Small builders and probes shared by the domain tests.

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "domain/errors.h"
#include "domain/formation.h"

namespace nuv {

// A piece of `type` at (row, col) on its catalogue layer, identified "type-row-col"; `tweak` may
// change any argument before it is built.
inline Piece makePiece(const QString& type, int row, int col,
                       const std::function<void(PieceArgs&)>& tweak = {}) {
    PieceArgs args;
    args.id = QStringLiteral("%1-%2-%3").arg(type).arg(row).arg(col);
    args.type = type;
    args.row = row;
    args.col = col;
    args.layer = ObjectSpec::byId(type).layer;
    if (tweak) tweak(args);
    return Piece(std::move(args));
}

// The same with the given identifier.
inline Piece makePiece(const QString& id, const QString& type, int row, int col) {
    return makePiece(type, row, col, [&id](PieceArgs& args) { args.id = id; });
}

// Identifiers from a fixed clock and a "random" source counting 0, 1, 2, …, so tests can name them.
inline IdSource countingIds(std::int64_t nowMicros) {
    auto counter = std::make_shared<std::uint32_t>(0);
    return IdSource{.nowMicros = [nowMicros] { return nowMicros; },
                    .random = [counter] { return (*counter)++; }};
}

// A formation of default settings on `mapId` holding `pieces`.
inline Formation onMap(const QString& mapId, QList<Piece> pieces) {
    FormationArgs args;
    args.mapId = mapId;
    args.pieces = std::move(pieces);
    return Formation(std::move(args));
}

// The message of the `Error` that `action` throws, or `whenNone` when it returns. Any other
// exception escapes and fails the test.
template <typename Error>
QString errorMessageOf(const std::function<void()>& action, const QString& whenNone) {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return whenNone;
}

// Any NuvError's message, or "<no error>".
inline QString messageOf(const std::function<void()>& action) {
    return errorMessageOf<NuvError>(action, QStringLiteral("<no error>"));
}

// A FormatError's message, or "<no FormatError>".
inline QString formatErrorOf(const std::function<void()>& action) {
    return errorMessageOf<FormatError>(action, QStringLiteral("<no FormatError>"));
}

// A FormatError's message, or "<accepted>": for decoders that either refuse or accept an input.
inline QString refusalOf(const std::function<void()>& action) {
    return errorMessageOf<FormatError>(action, QStringLiteral("<accepted>"));
}

}  // namespace nuv
