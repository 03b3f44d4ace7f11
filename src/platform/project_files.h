#pragma once

#include "embedding/method_channel.h"
#include "platform/export_preferences.h"
#include "storage/file_backups.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace nuv {


// The longest file name a Linux file system takes, in bytes of UTF-8.
inline constexpr qsizetype kMaxFileNameBytes = 255;
// The longest name saving proposes: the files it makes beside the saved one must fit too.
inline constexpr qsizetype kMaxProposedNameBytes = kMaxFileNameBytes - kSideFileSuffixBytes;

// `name` shortened to what the file system takes when it is saved: the part before the extension
// (".png", ".nuvf.json") loses whole characters from its end until the name fits in
// kMaxProposedNameBytes.
QString fitFileName(const QString& name);

// Whether the text holds a character that a reader of the address cannot see or that changes how
// the rest is shown: controls (Unicode Cc), format characters (Cf: direction overrides, zero-width
// spaces, the byte order mark, soft hyphens) and the line and paragraph separators. Counted by
// code point, so format characters outside the basic plane are caught too; a lone surrogate half
// counts as hidden.
bool holdsHiddenCharacter(QStringView text);

// A completed save: the file written and the backup of what it held before (none for a new file).
struct SavedFormationFile {
    QString path;
    std::optional<QString> backupPath;
};

// A completed pick: the path as the host reports it (none when it gives none) and the bytes.
struct PickedFormationFile {
    std::optional<QString> path;
    QByteArray bytes;
};

// Everything that goes through the user's file panels and the browser, for one engine: saving
// bytes into a file the user names (starting in the export folder, with a backup of what the file
// held), picking a file to read, and opening web addresses. Files are at most 8 MiB either way.
// Cancelling a panel is no error: the result is none. The host's errors arrive as ChannelError.
class ProjectFiles {
public:
    // `files`: the engine's files channel. `exports` is copied; `backups` is not owned and must
    // outlive every operation.
    ProjectFiles(MethodChannel files, ExportPreferences exports, FileBackups& backups);

    // FormatError "项目文件超过 8 MiB" before the panel opens when `bytes` is larger. The panel
    // proposes `name` as fitFileName makes it.
    QCoro::Task<std::optional<SavedFormationFile>> saveWithBackup(QString name, QByteArray bytes,
                                                                  QString mediaType) const;
    QCoro::Task<std::optional<QString>> save(QString name, QByteArray bytes, QString mediaType) const;
    QCoro::Task<std::optional<PickedFormationFile>> pickWithPath() const;
    // Validates, then asks the host; true when the host reports that it opened the address.
    QCoro::Task<bool> openExternal(QString address) const;

    // ArgumentError "只支持有效的 HTTP/HTTPS 网页地址" unless the text is an http or https address
    // with a host, without "@" in its authority, without spaces or hidden characters
    // (holdsHiddenCharacter), and without an encoded line break ("%0a"/"%0d" in either case).
    // Checked on the text as given.
    static void validateExternal(const QString& address);

private:
    MethodChannel files_;
    ExportPreferences exports_;
    FileBackups* backups_;
};

}  // namespace nuv
