#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace nuv {

// The archive browser's small line signs, drawn in code so that the browser needs no artwork.
enum class LibrarySign {
    Grass,
    Presets,
    Archives,
    Plant,
    NoMatch,
    Broken,
    Arrow,
    Refresh,
    Progress,
    More,
    Back,
    Import,
    Export,
    Sort,
    Settings,
    Help
};

// The sign `size` logical pixels square, drawn at twice the density so it stays sharp.
QPixmap librarySignPixmap(LibrarySign sign, int size, QColor color = QColor(0x37, 0x6B, 0x50));
QIcon librarySignIcon(LibrarySign sign, int size, QColor color = QColor(0x37, 0x6B, 0x50));

}  // namespace nuv
