#pragma once

// Mirror windows: read-only frozen copies of the document at a chosen scale, floating over the
// editor's stage, at most three at a time. Their five lists live in the page state and travel in
// the window-state map; these functions keep the lists of equal length.

#include "app/editor_page/editor_page_state.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <optional>

namespace nuv {

class OriginalAssets;
class ProjectFiles;

inline constexpr int kMaxMirrors = 3;
// The area in which the in-window windows move: its width, and the lowest top edge.
inline constexpr double kWindowAreaWidth = 1224;
inline constexpr double kWindowAreaMaxY = 570;
inline constexpr double kSidebarWindowWidth = 410;

struct MirrorScale {
    const char* label;
    double value;
};
// The choices of the scale menu and of the create buttons, in their order.
inline constexpr std::array<MirrorScale, 6> kMirrorScales{
    {{"1/1×", 1.0}, {"3/4×", 0.75}, {"2/3×", 2.0 / 3.0}, {"1/2×", 0.5}, {"3/2×", 1.5}, {"2/1×", 2.0}}};

// The new top-left of an in-window window of `width` dragged by `delta`, kept inside the area.
QPointF windowPosition(QPointF position, QPointF delta, double width);
// The window size of a mirror at `scale`, widened with `pokerWidth`.
QSizeF mirrorWindowSize(double scale, bool pokerWidth);
// Where mirror `index` (from 0) starts and returns to on a reset.
QPointF mirrorHomePosition(int index);

bool canCreateMirror(const EditorPageState& state);
// Appends a mirror of `document` (copied through JSON) with the page's image options; nothing
// when three exist.
void createMirror(EditorPageState& state, const Formation& document, double scale);
void closeMirror(EditorPageState& state, int index);
void setMirrorScale(EditorPageState& state, int index, double scale);
void setMirrorBackground(EditorPageState& state, int index, bool background);
void dragMirror(EditorPageState& state, int index, QPointF delta);
void resetMirrorPositions(EditorPageState& state);
void clearMirrors(EditorPageState& state);

// "镜像" followed by index + 1 and ".png".
QString mirrorFileName(int index);
// Renders mirror `index` and saves it through the host's save panel; throws what fails (a cancelled
// panel is no failure).
QCoro::Task<void> exportMirror(OriginalAssets& assets, const ProjectFiles& files, Formation document,
                               double scale, bool background, bool pokerWidth, int index);

}  // namespace nuv
