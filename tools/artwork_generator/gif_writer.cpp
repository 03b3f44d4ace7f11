/*
 * Maps each pixel onto a fixed colour cube, so no palette has to be worked out per picture. The
 * palette order and the index formula in the pixel loop must agree, and the rows go out top to
 * bottom after the two descriptors. The result is false when the file cannot be opened, or when a
 * descriptor, a row or the close fails.
 */
#include "gif_writer.h"

#include <gif_lib.h>

#include <QFile>
#include <vector>

namespace nuv::art {

bool writeGif(const QImage& source, const QString& path) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    constexpr int kR = 6, kG = 7, kB = 6;
    std::vector<GifColorType> colours;
    for (int r = 0; r < kR; ++r) {
        for (int g = 0; g < kG; ++g) {
            for (int b = 0; b < kB; ++b) {
                // Blue varies fastest, then green, then red. That makes 252 entries, and black
                // fills the map up to 256.
                colours.push_back(GifColorType{static_cast<GifByteType>(r * 255 / (kR - 1)),
                                               static_cast<GifByteType>(g * 255 / (kG - 1)),
                                               static_cast<GifByteType>(b * 255 / (kB - 1))});
            }
        }
    }
    while (colours.size() < 256) colours.push_back(GifColorType{0, 0, 0});
    int error = 0;
    const QByteArray file = QFile::encodeName(path);
    GifFileType* gif = EGifOpenFileName(file.constData(), false, &error);
    if (gif == nullptr) return false;
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) != GIF_ERROR;
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<GifPixelType> line(static_cast<std::size_t>(image.width()));
    for (int y = 0; ok && y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The offset lies between -0.47 and +0.47 of a level. Red 128 scales to 2.51 of 5, so
            // it becomes level 2 or 3 depending on the pixel's place in the 4 x 4 grid.
            const double d = (kBayer[y % 4][x % 4] + 0.5) / 16.0 - 0.5;
            auto level = [d](int value, int levels) {
                const double v = value / 255.0 * (levels - 1) + d;
                return std::clamp(static_cast<int>(std::lround(v)), 0, levels - 1);
            };
            const int r = level(qRed(row[x]), kR), g = level(qGreen(row[x]), kG), b = level(qBlue(row[x]), kB);
            // Same order as the palette loops: r 5, g 6, b 5 gives (5 * 7 + 6) * 6 + 5 = 251, the
            // last cube colour.
            line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((r * kG + g) * kB + b);
        }
        ok = EGifPutLine(gif, line.data(), image.width()) != GIF_ERROR;
    }
    // The screen descriptor took its own copy of the map, so this one is released here.
    GifFreeMapObject(map);
    // Closing also runs after a failed row, because it frees the encoder.
    if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
    return ok;
}

}  // namespace nuv::art
