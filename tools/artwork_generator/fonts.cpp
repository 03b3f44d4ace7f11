#include "fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <cmath>

namespace nuv::art {
namespace {
// The tool draws with one font for the whole run; set once in main before any drawing.
QString gFamily = QStringLiteral("DejaVu Sans");
}  // namespace

bool loadBoldFont(const QString& path) {
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) gFamily = families.first();
    return true;
}

QFont boldFont(double pixelSize) {
    QFont font(gFamily);
    font.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    font.setWeight(QFont::Bold);
    return font;
}

}  // namespace nuv::art
