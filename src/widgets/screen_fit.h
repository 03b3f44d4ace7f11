#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace nuv {

// Where a pop-up or window wanted at `wanted` goes so that it lies fully inside `available` (a
// screen's available geometry, or the area of the window it stands in): moved left and up as far as
// it sticks out on the right and at the bottom, then right and down to the left and top edges, and
// shrunk to the area where it is larger. An empty `available` leaves it as wanted.
QRect fitRect(const QRect& wanted, const QRect& available);

// The available geometry (without panels and docks) of the screen that holds `globalPoint`, else of
// the screen of `near`, else of the primary screen; empty without any screen.
QRect availableScreenGeometry(const QPoint& globalPoint, const QWidget* near = nullptr);

}  // namespace nuv
