#pragma once

#include <QFont>
#include <QString>

namespace nuv::art {

// The bold font the generator draws captions with (the same file the program ships).
bool loadBoldFont(const QString& path);
QFont boldFont(double pixelSize);

}  // namespace nuv::art
