#pragma once

// Lines of controls for the toolbox's pages, which are as wide as the sidebar window and never
// scroll sideways: controls that do not fit beside each other (English labels are longer than the
// Chinese ones) continue on the next line instead of widening the page beyond the window.

#include <QList>
#include <QWidget>

namespace nuv {

// The width that a toolbox page gives its rows: the sidebar, less the page's margins and the
// vertical scroll bar.
int toolboxRowWidth();

// `widgets` in lines as wide as `width` at most, each line as many as fit (and no more than
// `perLine`). With `grid` the widgets stand in equal columns; else each line is packed to the left.
QWidget* fittedLines(const QList<QWidget*>& widgets, int perLine, bool grid, int width = toolboxRowWidth(),
                     int spacing = 6);

}  // namespace nuv
