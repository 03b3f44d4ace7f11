#pragma once

#include "embedding/method_channel.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace nuv {

// The export folder in which every save panel starts, kept in "export-preferences.json" in the
// application-support folder as {"directory": absolute path or null}. Null means the default
// folder "<Documents>/NuvFormationEditor", which follows the Documents folder. The file is read
// afresh by every operation. Folders compare by their cleaned absolute form; links are not
// resolved and letter case counts.
class ExportPreferences {
public:
    static constexpr const char* kFileName = "export-preferences.json";
    static constexpr const char* kDefaultFolderName = "NuvFormationEditor";
    // An earlier version's folder; storing it (or Documents itself) counts as no choice.
    static constexpr const char* kLegacyFolderName = "NUV Formation Editor";

    // `supportDirectory`: the application-support folder. `documentsDirectory`: the user's
    // Documents folder, empty when the platform reports none. `files`: the engine's files channel.
    ExportPreferences(QString supportDirectory, QString documentsDirectory, MethodChannel files);

    // The export folder in force: a stored folder that still exists and is neither Documents nor
    // the legacy folder, else the default folder (existing or not); without a Documents folder, the
    // stored folder or none. A file that is not JSON or holds no text counts as no choice.
    QCoro::Task<std::optional<QString>> loadDirectory() const;
    // Throws FileSystemError when there is no Documents folder.
    QString defaultDirectory() const;
    // Stores `directory` (trimmed); none, an empty text or the default folder store null. Anything
    // else must be an existing absolute folder, else FileSystemError "请选择存在的绝对目录".
    QCoro::Task<void> setDirectory(std::optional<QString> directory) const;
    // loadDirectory, with the folder created (and its parents) when missing.
    QCoro::Task<std::optional<QString>> ensureDirectory() const;
    // The host's folder panel, starting in the folder in force; the choice is not stored here.
    QCoro::Task<std::optional<QString>> pickDirectory() const;
    // After a successful save: the saved file's folder becomes the export folder. A relative path
    // is ignored; file-system failures are swallowed (the save itself has succeeded).
    QCoro::Task<void> rememberSavedFile(QString path) const;

    QString filePath() const;
    // Same folder: equal cleaned absolute forms.
    static bool sameFolder(const QString& a, const QString& b);

private:
    QString supportDirectory_;
    QString documentsDirectory_;
    MethodChannel files_;
};

}  // namespace nuv
