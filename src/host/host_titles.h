#pragma once

#include <QString>

namespace nuv {

// The three texts of the host that follow the interface language.
inline QString editorWindowTitle(bool english) {
    return english ? QStringLiteral("NUV Formation Editor") : QStringLiteral("Nuv布阵器");
}
inline QString sidebarWindowTitle(bool english) {
    return english ? QStringLiteral("Formation Toolbox") : QStringLiteral("布阵器工具箱");
}
inline QString versionHistoryTitle(bool english) {
    return english ? QStringLiteral("Version History…") : QStringLiteral("历史版本…");
}

}  // namespace nuv
