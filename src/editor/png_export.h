#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/formation.h"

namespace nuv {

class OriginalAssets;

// Pictures of a formation outside any window: PNG export (files, the clipboard, the export preview,
// mirror windows, archive images) and the archive library's thumbnails. Both wait for the artwork
// they draw and hold the store's colour and grey caches while they run, so nothing they decoded is
// evicted before it is drawn. `assets` must outlive the operation.
//
// Once the artwork is decoded, the picture is drawn (and encoded) off the GUI thread from a snapshot
// of the store's caches, so the window never waits for an export of any size.

struct PngExportOptions {
    bool background = true;   // false: transparent where the scene would be
    double multiplier = 1.0;  // 0.25 to 4 pixels per board unit
    bool pokerWidth = false;  // stretched horizontally to the wider "poker" ratio
};

inline constexpr double kPokerWidthFactor = 1.14625;
inline constexpr double kMinExportMultiplier = 0.25;
inline constexpr double kMaxExportMultiplier = 4.0;
inline constexpr double kThumbnailScale = 0.32;
inline constexpr QSize kThumbnailSize{256, 192};
// The zlib level of exported PNGs, chosen by measuring encode time against file size (bench/png_export).
inline constexpr int kPngCompressionLevel = 1;
// The image writer takes a compression ratio of 0 to 100 and turns it into a zlib level; this is the
// ratio that gives `level` (0 to 9).
constexpr int pngWriterCompression(int level) {
    return (level * 100 + 8) / 9;
}

// Pixel size of an export: 800 x 600 board units times the multiplier (and the poker factor
// horizontally), halves rounded away from zero.
QSize exportImageSize(double multiplier, bool pokerWidth);

// The PNG bytes of the whole board, drawn without editing helpers. ArgumentError before any work
// when the multiplier is not finite or outside 0.25 to 4; StateError "PNG 编码失败" when the
// encoder gives nothing; the artwork store's failures pass through.
QCoro::Task<QByteArray> exportPng(OriginalAssets& assets, Formation formation, PngExportOptions options = {});

// Answers whether the thumbnail is still wanted; asked before each slow step.
using ThumbnailStillNeeded = std::function<bool()>;

// The formation's scene and pieces in 256 x 192 pixels, with every display switch off (no seed bank,
// sun, fog…), from artwork decoded at 0.32 of full size. None once `stillNeeded` answers false.
QCoro::Task<std::optional<QImage>> renderThumbnail(OriginalAssets& assets, Formation formation,
                                                   ThumbnailStillNeeded stillNeeded);

}  // namespace nuv
