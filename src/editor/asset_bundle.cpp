/*
 * Finds the asset root and reads files below it by relative key. exists and load test the key
 * before they touch the disk, while filePath only joins it to the root.
 */
#include "editor/asset_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "domain/errors.h"

namespace nuv {

AssetBundle::AssetBundle(QString root) : root_(std::move(root)) {}

QString AssetBundle::buildRoot() { return QStringLiteral(NUV_BUILD_ASSET_ROOT); }

AssetBundle AssetBundle::locate() {
    // applicationDirPath needs an application object; without one the build root is used.
    if (QCoreApplication::instance() != nullptr) {
        const QString beside = QCoreApplication::applicationDirPath();
        // One known file serves as the sign that the assets lie beside the executable.
        if (QFileInfo(beside + QStringLiteral("/assets/original/maps.json")).isFile()) {
            return AssetBundle(beside);
        }
    }
    return AssetBundle(buildRoot());
}

bool AssetBundle::isSafeKey(const QString& key) {
    if (key.isEmpty() || key.contains(QChar(u'\\')) || key.contains(QChar(u'\0'))) return false;
    if (key.startsWith(QChar(u'/')) || key.contains(QChar(u':'))) return false;
    const QStringList segments = key.split(QChar(u'/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String("..") || segment == QLatin1String(".")) {
            return false;
        }
    }
    return true;
}

QString AssetBundle::filePath(const QString& key) const { return root_ + QChar(u'/') + key; }

bool AssetBundle::exists(const QString& key) const {
    return isSafeKey(key) && QFileInfo(filePath(key)).isFile();
}

QByteArray AssetBundle::load(const QString& key) const {
    if (!isSafeKey(key)) throw FileSystemError(QStringLiteral("资源路径无效"), key);
    QFile file(filePath(key));
    if (!file.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("无法读取资源"), key);
    // The first test avoids reading an oversized file into memory; the second covers a file whose
    // reported size was lower than what was read. Exactly 64 MiB is still accepted.
    if (file.size() > kMaxAssetBytes) throw FileSystemError(QStringLiteral("资源文件过大"), key);
    QByteArray bytes = file.readAll();
    if (bytes.size() > kMaxAssetBytes) throw FileSystemError(QStringLiteral("资源文件过大"), key);
    return bytes;
}

}  // namespace nuv
