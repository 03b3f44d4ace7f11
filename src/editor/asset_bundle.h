#pragma once

#include <QByteArray>
#include <QString>

namespace nuv {

// Read-only access to the shipped assets below one root folder (the folder that holds "assets/").
// Keys are relative paths such as "assets/original/maps.json"; a key with "..", a leading "/" or a
// drive, a backslash, a NUL or an empty segment is refused, so no key reaches outside the root.
// Copyable and safe to use from worker threads.
class AssetBundle {
public:
    static constexpr qint64 kMaxAssetBytes = 64LL * 1024 * 1024;

    explicit AssetBundle(QString root);

    // The folder of the generated artwork: an "assets" folder beside the executable when there is
    // one, else the build tree that produced this program.
    static AssetBundle locate();
    // The build tree's root (holds "assets/original" and "assets/branding" after a build).
    static QString buildRoot();

    const QString& root() const { return root_; }
    static bool isSafeKey(const QString& key);
    // The bytes of the asset; FileSystemError when the key is unsafe, the file is missing, too large
    // or unreadable.
    QByteArray load(const QString& key) const;
    bool exists(const QString& key) const;
    QString filePath(const QString& key) const;

private:
    QString root_;
};

}  // namespace nuv
