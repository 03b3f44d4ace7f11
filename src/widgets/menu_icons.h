#pragma once

#include <QColor>
#include <QIcon>

namespace nuv {

// The icons of the editor's ⋮ menu, drawn as vectors at whatever size and pixel ratio they are
// shown, so no font needs to hold a matching symbol.
enum class MenuIcon { Undo, Redo, Save, SaveAs, Rename, History };

QIcon menuIcon(MenuIcon kind, QColor colour = QColor(0xFF, 0xFF, 0xFF, 0) /* none: 0xFF376B50 */);

}  // namespace nuv
