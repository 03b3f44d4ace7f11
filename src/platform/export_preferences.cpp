/*
 * Keeps one export folder choice in a small JSON file and works out from it, and from the
 * Documents folder, which folder is in force. Blocking file work runs on pool threads and the
 * coroutines await it. loadDirectory is the base: ensureDirectory adds the creation of the folder,
 * and pickDirectory puts the host's panel on top of that. setDirectory is the single writer, and
 * rememberSavedFile goes through it. No result is cached, so a change made elsewhere shows at the
 * next load.
 */
#include "platform/export_preferences.h"

#include "domain/errors.h"
#include "domain/text.h"
#include "platform/file_dialogs.h"
#include "storage/atomic_file.h"
#include "storage/bounded_file.h"

#include <QDir>
#include <QFileInfo>

namespace nuv {

namespace {

// At most one member is set. Both empty means no usable choice, whether the file is missing,
// malformed or names a folder that is gone.
struct Stored {
    std::optional<QString> directory;
    std::optional<QString> readFailure;  // the file exists but could not be read
};

Stored readStored(const QString& path) {
    Stored stored;
    const BoundedFileRead read = readBoundedFile(path);
    if (!read.ok()) {
        // Missing, or too long to be a preference file: no stored folder. A FIFO, device or folder
        // in its place, or a file the system will not read, is refused with the reader's message.
        const FileRefusal refusal = read.failure->refusal;
        if (refusal != FileRefusal::Missing && refusal != FileRefusal::TooLarge)
            stored.readFailure = read.failure->message;
        return stored;
    }
    const QByteArray& bytes = read.bytes;
    Json json;
    try {
        json = readJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                        QStringLiteral("导出设置文件格式无效"));
    } catch (const FormatError&) {
        return stored;
    }
    if (!json.is_object()) return stored;
    const auto it = json.find("directory");
    if (it == json.end() || !it->is_string()) return stored;
    const QString directory = fromUtf8(it->get<std::string>());
    // Checked at each read, so a folder deleted since it was stored drops out, and counts again if
    // it comes back, because the file is not rewritten here.
    if (QDir::isAbsolutePath(directory) && QFileInfo(directory).isDir()) {
        stored.directory = directory;
    }
    return stored;
}

// Makes paths comparable as text: a relative path is resolved against the working directory, "."
// and ".." are folded, and one trailing slash is ensured. "/home/u/a/../docs" and "/home/u/docs/"
// both become "/home/u/docs/"; the root already ends in a slash and stays "/".
QString folderForm(const QString& path) {
    QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    if (!cleaned.endsWith(QLatin1Char('/'))) cleaned += QLatin1Char('/');
    return cleaned;
}

void makeFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        throw FileSystemError(QStringLiteral("无法创建目录"), folder);
    }
}

}  // namespace

ExportPreferences::ExportPreferences(QString supportDirectory, QString documentsDirectory,
                                     MethodChannel files)
    : supportDirectory_(std::move(supportDirectory)),
      documentsDirectory_(std::move(documentsDirectory)),
      files_(std::move(files)) {}

QString ExportPreferences::filePath() const {
    return supportDirectory_ + QLatin1Char('/') + QLatin1String(kFileName);
}

bool ExportPreferences::sameFolder(const QString& a, const QString& b) {
    return folderForm(a) == folderForm(b);
}

QString ExportPreferences::defaultDirectory() const {
    if (documentsDirectory_.isEmpty()) {
        throw FileSystemError(QStringLiteral("无法找到文稿目录"), QString());
    }
    return documentsDirectory_ + QLatin1Char('/') + QLatin1String(kDefaultFolderName);
}

QCoro::Task<std::optional<QString>> ExportPreferences::loadDirectory() const {
    const QString path = filePath();
    // Copied before the await, so that nothing below reads a member after resuming.
    const QString documents = documentsDirectory_;
    auto reading = runBlocking<Stored>([path] { return readStored(path); });
    const Stored stored = co_await reading;
    if (stored.readFailure) {
        throw FileSystemError(*stored.readFailure, path);
    }
    if (documents.isEmpty()) {
        co_return stored.directory;
    }
    const QString legacy = documents + QLatin1Char('/') + QLatin1String(kLegacyFolderName);
    // With Documents at "/home/u/Documents", a stored "/home/u/Documents/" compares equal and
    // gives way to the default folder below it.
    if (stored.directory && !sameFolder(*stored.directory, documents) &&
        !sameFolder(*stored.directory, legacy)) {
        co_return stored.directory;
    }
    co_return documents + QLatin1Char('/') + QLatin1String(kDefaultFolderName);
}

QCoro::Task<void> ExportPreferences::setDirectory(std::optional<QString> directory) const {
    const QString trimmed = directory ? trimWhiteSpace(*directory) : QString();
    const bool chosen = !trimmed.isEmpty();
    // The emptiness test must come first, since defaultDirectory throws without a Documents
    // folder.
    const bool isDefault = chosen && !documentsDirectory_.isEmpty() && sameFolder(trimmed, defaultDirectory());
    const QString support = supportDirectory_;
    const QString path = filePath();
    auto writing = runBlocking<void>([=] {
        // The default folder may not exist yet, so it is spared the existence test, but not the
        // absolute one: sameFolder would also accept a relative path that resolves to it. The
        // check precedes any write, so a refused choice leaves the stored one as it was.
        if (chosen && (!QDir::isAbsolutePath(trimmed) || (!isDefault && !QFileInfo(trimmed).isDir()))) {
            throw FileSystemError(QStringLiteral("请选择存在的绝对目录"), QString());
        }
        makeFolder(support);
        Json json = Json::object();
        json["directory"] = chosen && !isDefault ? Json(toUtf8(trimmed)) : Json();
        const std::string text = writeJson(json);
        atomicWriteFile(path, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    });
    co_await writing;
}

QCoro::Task<std::optional<QString>> ExportPreferences::ensureDirectory() const {
    auto loading = loadDirectory();
    const std::optional<QString> folder = co_await loading;
    if (folder) {
        const QString target = *folder;
        auto making = runBlocking<void>([target] { makeFolder(target); });
        co_await making;
    }
    co_return folder;
}

QCoro::Task<std::optional<QString>> ExportPreferences::pickDirectory() const {
    const MethodChannel files = files_;  // `this` may be gone after the first await
    auto ensuring = ensureDirectory();
    const std::optional<QString> folder = co_await ensuring;
    ChannelValue arguments = ChannelValue::object();
    arguments["directory"] = folder ? channelText(*folder) : ChannelValue();
    auto asking = files.call(QStringLiteral("chooseExportDirectory"), std::move(arguments));
    const ChannelReply reply = co_await asking;
    const ChannelValue answer = hostReplyValue(reply);
    // An answer that is not a text yields none; error replies have already thrown in
    // hostReplyValue.
    if (answer.is_string()) {
        co_return fromUtf8(answer.get<std::string>());
    }
    co_return std::nullopt;
}

QCoro::Task<void> ExportPreferences::rememberSavedFile(QString path) const {
    if (!QDir::isAbsolutePath(path)) {
        co_return;
    }
    try {
        auto storing = setDirectory(QFileInfo(path).absolutePath());
        co_await storing;
    } catch (const FileSystemError&) {
        // The save itself has succeeded; a folder that cannot be remembered changes nothing.
    }
}

}  // namespace nuv
