/*
 * Small stateless predicates and a key builder over type names, scenes and cell positions.
 */
#include "domain/code_support.h"

#include <array>

#include "domain/website_codec.h"

namespace nuv::code_support {

namespace {

constexpr int kPlantCount = 48;

constexpr std::array<const char*, 6> kDecoration = {"Stripe",     "crater",       "ScaryPot",
                                                    "SnowFlakes", "BungeeTarget", "Ice"};

}  // namespace

// The separators keep positions distinct: row 1, column 12 starts "1:12:", while row 11, column 2
// starts "11:2:".
QString cellKey(int row, int col, const QString& slot) {
    return QString::number(row) + QLatin1Char(':') + QString::number(col) + QLatin1Char(':') + slot;
}

bool isNumberedPlant(const QString& type) {
    // A negative number or one from 48 up means the type is not one of these plants.
    const int number = WebsiteCodec::indexForType(type);
    return number >= 0 && number < kPlantCount;
}

bool isNumberedDecoration(const QString& type) {
    for (const char* id : kDecoration) {
        // The match is exact and case-sensitive: "crater" passes, "Crater" does not.
        if (type == QLatin1String(id)) return true;
    }
    return false;
}

bool isDayScene(OriginalScene scene) {
    return scene == OriginalScene::Day || scene == OriginalScene::Pool || scene == OriginalScene::Roof;
}

bool isWaterRow(OriginalScene scene, int row) {
    return (scene == OriginalScene::Pool || scene == OriginalScene::Fog) && (row == 2 || row == 3);
}

}  // namespace nuv::code_support
