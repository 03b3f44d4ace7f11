#pragma once

#include <QImage>
#include <QString>

#include "sprites.h"

namespace nuv::art {

// The whole 800 x 600 background of a map, lined up with the board geometry.
QImage mapBackground(const QString& mapId);

// Interface pictures at their natural sizes in board units.
QImage seedBank();
QImage menuButton();
QImage brainImage();
QImage shovel();
QImage shovelBank();
QImage fogStrip();
QImage fogMaskStrip();
QImage growStrip();
QImage clickToContinue();
QImage windowFrame(int style);
QImage seedChooserBackground();
QImage imitaterAddOn();
QImage dialogPiece(const QString& name);
QImage shadowImage();
QImage appLogo();

// A 50 x 70 seed card showing the sprite (`imitater`: the grey copy card).
QImage seedCard(const SpriteDef* def, const QString& fallbackColour, bool imitater);
// The seven effect cards by their file names ("Imitater", "Frozen", …).
QImage effectCard(const QString& name, const SpriteDef* peashooter);
// One frame of a sprite at `pixelScale` pixels per unit.
QImage spriteFrame(const SpriteDef& def, int row, int col, double pixelScale);

}  // namespace nuv::art
