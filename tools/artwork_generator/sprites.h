#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>

#include "art_kit.h"

namespace nuv::art {

// One sprite of the manifest and how to draw its frames.
struct SpriteDef {
    QString name;
    QString kind;  // "Plant", "Shell", "Zombies", "Prop" or "Container"
    double light = 1.9;
    QSizeF size{80, 90};     // drawn size in board units
    QPointF anchor{40, 82};  // where the sprite stands (px, py)
    int rows = 3;
    int cols = 4;
    bool shadow = true;
    double shadowScale = 1.0;
    bool plain = false;     // one image file instead of a sheet
    bool sleeper = false;   // frame row 0 asleep, row 1 awake
    std::function<void(QPainter&, const Pose&)> draw;
};

void addPlants(QList<SpriteDef>& out);
void addZombies(QList<SpriteDef>& out);
void addItems(QList<SpriteDef>& out);
QList<SpriteDef> allSprites();

// The mood of a frame row: sleepers sleep in row 0; other rows vary the expression.
Mood moodOf(const SpriteDef& def, int row);

}  // namespace nuv::art
