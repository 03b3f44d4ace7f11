#pragma once

#include <QImage>
#include <QString>

namespace nuv::art {

// Writes a single-frame GIF with a fixed 6 x 7 x 6 colour palette and ordered dithering.
bool writeGif(const QImage& image, const QString& path);

}  // namespace nuv::art
