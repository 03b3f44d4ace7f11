/*
 * Holds each mirror as one entry in five parallel lists of the page state, so creating and closing
 * a mirror touch all five in one call. The window size is not stored but derived from the scale
 * and the wide-board flag, and each change of scale therefore clamps the position again. Calls
 * with an index outside the list change nothing. Exporting does not read the state: it works on
 * the values passed to it.
 */
#include "app/editor_page/mirrors/editor_page_mirrors.h"

#include "editor/png_export.h"
#include "platform/project_files.h"

#include <algorithm>

namespace nuv {

namespace {

constexpr double kBoardWidth = 800;
constexpr double kBoardHeight = 600;

bool validIndex(const EditorPageState& state, int index) {
    return index >= 0 && index < state.mirrors.size();
}

}  // namespace

// The right limit depends on the width: 420 wide leaves x up to 804, so a window at 790 dragged by
// 50 stops at 804. The max with 0 keeps the clamp bounds in order for a window wider than the
// area.
QPointF windowPosition(QPointF position, QPointF delta, double width) {
    const double maxX = std::max(0.0, kWindowAreaWidth - width);
    return QPointF(std::clamp(position.x() + delta.x(), 0.0, maxX),
                   std::clamp(position.y() + delta.y(), 0.0, kWindowAreaMaxY));
}

// At scale 0.5 without the wide board, 402 x 365 becomes 420 x 365; at 2.0, 1602 x 1265 becomes
// 1000 x 570.
QSizeF mirrorWindowSize(double scale, bool pokerWidth) {
    const double base = pokerWidth ? kBoardWidth * kPokerWidthFactor : kBoardWidth;
    return QSizeF(std::clamp(2 + base * scale, 420.0, 1000.0),
                  std::clamp(65 + kBoardHeight * scale, 180.0, 570.0));
}

QPointF mirrorHomePosition(int index) {
    return QPointF(30 + 32 * index, 30 + 32 * index);
}

bool canCreateMirror(const EditorPageState& state) {
    return state.mirrors.size() < kMaxMirrors;
}

void createMirror(EditorPageState& state, const Formation& document, double scale) {
    if (!canCreateMirror(state)) return;
    // The round trip makes the copy independent of every later edit.
    state.mirrors.append(Formation::fromJson(document.toJson()));
    state.mirrorScales.append(scale);
    state.mirrorBackgrounds.append(state.exportBackground);
    state.mirrorPokerWidths.append(state.pokerWidth);
    // The list has already grown, so the newest index is size - 1: the first mirror starts at 30,
    // the third at 94.
    state.mirrorPositions.append(mirrorHomePosition(static_cast<int>(state.mirrors.size()) - 1));
}

void closeMirror(EditorPageState& state, int index) {
    if (!validIndex(state, index)) return;
    state.mirrors.removeAt(index);
    state.mirrorScales.removeAt(index);
    state.mirrorBackgrounds.removeAt(index);
    state.mirrorPokerWidths.removeAt(index);
    state.mirrorPositions.removeAt(index);
}

void setMirrorScale(EditorPageState& state, int index, double scale) {
    if (!validIndex(state, index)) return;
    state.mirrorScales[index] = scale;
    // A wider window has a smaller right limit, so the zero move pulls it back: from 0.5 to 2.0
    // the largest x falls from 804 to 224.
    const double width = mirrorWindowSize(scale, state.mirrorPokerWidths[index]).width();
    state.mirrorPositions[index] = windowPosition(state.mirrorPositions[index], QPointF(), width);
}

void setMirrorBackground(EditorPageState& state, int index, bool background) {
    if (validIndex(state, index)) state.mirrorBackgrounds[index] = background;
}

void dragMirror(EditorPageState& state, int index, QPointF delta) {
    if (!validIndex(state, index)) return;
    const double width = mirrorWindowSize(state.mirrorScales[index], state.mirrorPokerWidths[index]).width();
    state.mirrorPositions[index] = windowPosition(state.mirrorPositions[index], delta, width);
}

void resetMirrorPositions(EditorPageState& state) {
    for (qsizetype i = 0; i < state.mirrorPositions.size(); ++i) {
        state.mirrorPositions[i] = mirrorHomePosition(static_cast<int>(i));
    }
}

void clearMirrors(EditorPageState& state) {
    state.mirrors.clear();
    state.mirrorScales.clear();
    state.mirrorBackgrounds.clear();
    state.mirrorPokerWidths.clear();
    state.mirrorPositions.clear();
}

QString mirrorFileName(int index) {
    return QStringLiteral("镜像%1.png").arg(index + 1);
}

// The document is held by value across the waits; `assets` and `files` are references, which the
// caller must keep alive until the task ends.
QCoro::Task<void> exportMirror(OriginalAssets& assets, const ProjectFiles& files, Formation document,
                               double scale, bool background, bool pokerWidth, int index) {
    auto rendering = exportPng(assets, std::move(document), PngExportOptions{background, scale, pokerWidth});
    QByteArray bytes = co_await rendering;
    auto saving = files.save(mirrorFileName(index), std::move(bytes), QStringLiteral("image/png"));
    co_await saving;
}

}  // namespace nuv
