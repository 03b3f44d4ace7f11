/*
 * Saves, picks and opens things for the user by asking the host over the files channel and
 * checking what goes out and what comes back. A save runs in a fixed order: size check, export
 * folder, panel, replacement with backup, then remembering the file. The helpers shorten proposed
 * names to a byte limit and refuse web addresses whose text could mislead a reader.
 */
#include "platform/project_files.h"

#include "domain/errors.h"
#include "platform/file_dialogs.h"
#include "storage/file_backups.h"

#include <QTextBoundaryFinder>
#include <QUrl>

namespace nuv {

namespace {

void checkSize(const QByteArray& bytes) {
    // A file of exactly the limit passes.
    if (static_cast<std::size_t>(bytes.size()) > kMaxFileBytes) {
        throw FormatError(QStringLiteral("项目文件超过 8 MiB"));
    }
}

[[noreturn]] void refuseAddress() {
    throw ArgumentError(QStringLiteral("只支持有效的 HTTP/HTTPS 网页地址"));
}

}  // namespace

ProjectFiles::ProjectFiles(MethodChannel files, ExportPreferences exports, FileBackups& backups)
    : files_(std::move(files)), exports_(std::move(exports)), backups_(&backups) {}

QCoro::Task<std::optional<SavedFormationFile>> ProjectFiles::saveWithBackup(QString name, QByteArray bytes,
                                                                            QString mediaType) const {
    checkSize(bytes);
    // Copies: `this` need not outlive the awaits.
    const MethodChannel files = files_;
    const ExportPreferences exports = exports_;
    // Only the pointer is copied; the object behind it must live until the replacement is done.
    FileBackups* backups = backups_;

    auto ensuring = exports.ensureDirectory();
    const std::optional<QString> folder = co_await ensuring;
    ChannelValue arguments = ChannelValue::object();
    arguments["name"] = channelText(fitFileName(name));
    arguments["mime"] = channelText(mediaType);
    // Null tells the host that there is no export folder to start in.
    arguments["directory"] = folder ? channelText(*folder) : ChannelValue();
    auto asking = files.call(QStringLiteral("chooseSavePath"), std::move(arguments));
    const ChannelReply reply = co_await asking;
    const ChannelValue answer = hostReplyValue(reply);
    // An answer that is not a string, such as null, means that no path was chosen; no file has
    // been written by then.
    if (!answer.is_string()) {
        co_return std::nullopt;
    }
    const QString path = fromUtf8(answer.get<std::string>());
    auto replacing = backups->replace(path, bytes);
    const std::optional<QString> backup = co_await replacing;
    // Comes after the replacement, so a save that throws there leaves the remembered export
    // location alone.
    auto remembering = exports.rememberSavedFile(path);
    co_await remembering;
    co_return SavedFormationFile{path, backup};
}

QCoro::Task<std::optional<QString>> ProjectFiles::save(QString name, QByteArray bytes, QString mediaType) const {
    auto saving = saveWithBackup(std::move(name), std::move(bytes), std::move(mediaType));
    const std::optional<SavedFormationFile> saved = co_await saving;
    if (!saved) co_return std::nullopt;
    co_return saved->path;
}

QCoro::Task<std::optional<PickedFormationFile>> ProjectFiles::pickWithPath() const {
    const MethodChannel files = files_;
    auto asking = files.call(QStringLiteral("pickFormation"));
    const ChannelReply reply = co_await asking;
    const ChannelValue answer = hostReplyValue(reply);
    // Null alone means cancelled; any other answer without "bytes" is an error, unlike in
    // saveWithBackup.
    if (answer.is_null()) {
        co_return std::nullopt;
    }
    if (!answer.is_object() || !answer.contains("bytes")) {
        throw TypeError(QStringLiteral("文件数据无效"));
    }
    PickedFormationFile picked;
    picked.bytes = channelBytesValue(answer["bytes"], "bytes");
    checkSize(picked.bytes);
    QString path;
    // The path is optional: without a text member it stays none and the bytes are still returned.
    if (channelTextMember(answer, "path", &path)) picked.path = path;
    co_return picked;
}

QCoro::Task<bool> ProjectFiles::openExternal(QString address) const {
    // Must come before the call, so that a refused address never reaches the host.
    validateExternal(address);
    const MethodChannel files = files_;
    ChannelValue arguments = ChannelValue::object();
    arguments["url"] = channelText(address);
    auto asking = files.call(QStringLiteral("openExternal"), std::move(arguments));
    const ChannelReply reply = co_await asking;
    if (reply.isNotImplemented()) co_return false;  // no answer counts as false
    // Only the value true counts as opened; null, for example, gives false.
    co_return hostReplyValue(reply) == ChannelValue(true);
}

namespace {

// One part of an extension: a few letters or digits, as in "png" or "nuvf".
bool isExtensionPart(QStringView part) {
    if (part.isEmpty() || part.size() > 10) return false;
    for (const QChar c : part) {
        // The ASCII test is needed because isLetterOrNumber also accepts Chinese characters; a dot
        // followed by those belongs to the name, not to an extension.
        if (c.unicode() > 0x7f || !c.isLetterOrNumber()) return false;
    }
    return true;
}

// Where the extension begins: at most two parts (".nuvf.json"); the end when there is none.
qsizetype extensionStart(const QString& name) {
    // For "map.nuvf.json" (13 units) `start` goes from 13 to 8 to 3, so the extension is
    // ".nuvf.json".
    qsizetype start = name.size();
    for (int parts = 0; parts < 2; ++parts) {
        const qsizetype dot = name.lastIndexOf(u'.', start - 1);
        // A dot at index 0 is not taken, so ".json" counts as a name without extension. This also
        // keeps `start` above 0, so `start - 1` in the next search is never negative.
        if (dot <= 0 || !isExtensionPart(QStringView(name).mid(dot + 1, start - dot - 1))) break;
        start = dot;
    }
    return start;
}

}  // namespace

QString fitFileName(const QString& name) {
    // The limit counts UTF-8 bytes, not characters: a common Chinese character takes three.
    if (name.toUtf8().size() <= kMaxProposedNameBytes) return name;
    const qsizetype split = extensionStart(name);
    const QString extension = name.mid(split);
    QString stem = name.left(split);
    // The extension is kept whole, and the stem gets the bytes that remain.
    const qsizetype room = kMaxProposedNameBytes - extension.toUtf8().size();
    // Whole characters (grapheme clusters) only, so no accent or surrogate half is cut off alone.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, stem);
    // The finder must start at the end, so that its first step back drops just the last character.
    boundaries.toEnd();
    qsizetype end = stem.size();
    // With room for 10 bytes, a stem of four Chinese characters (12 bytes) loses one and fits with
    // 9. If not even the first character fits, the stem becomes empty.
    while (end > 0 && QStringView(stem).left(end).toUtf8().size() > room) {
        end = boundaries.toPreviousBoundary();
        if (end < 0) end = 0;
    }
    stem.truncate(end);
    return stem + extension;
}

bool holdsHiddenCharacter(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isSurrogate(c)) {
            // A lone surrogate half is no character at all.
            if (!QChar::isHighSurrogate(c) || i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return true;
            // Both halves are joined before the category is looked up: DB40 DC01 becomes U+E0001,
            // a format character. The extra step then skips the low half, which would otherwise
            // count as a lone one.
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        switch (QChar::category(c)) {
            case QChar::Other_Control:
            case QChar::Other_Format:
            case QChar::Separator_Line:
            case QChar::Separator_Paragraph:
                return true;
            // Ordinary spaces end up here and are not reported, so validateExternal tests for them
            // itself.
            default:
                break;
        }
    }
    return false;
}

void ProjectFiles::validateExternal(const QString& address) {
    if (address.contains(u' ') || holdsHiddenCharacter(address)) refuseAddress();
    // The bound leaves room for three characters, so a "%0A" at the very end is still seen. Only
    // the last one needs lower-casing, as "%" and "0" have no case.
    for (qsizetype i = 0; i + 2 < address.size(); ++i) {
        const char16_t next = address[i + 2].toLower().unicode();
        if (address[i] == u'%' && address[i + 1] == u'0' && (next == u'a' || next == u'd')) refuseAddress();
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) refuseAddress();
    if (url.host().isEmpty()) refuseAddress();
    // The authority is what follows "//" up to the path, query or fragment.
    const qsizetype start = address.indexOf(QLatin1String("//"));
    if (start < 0) refuseAddress();
    qsizetype end = start + 2;
    while (end < address.size() && address[end] != u'/' && address[end] != u'?' && address[end] != u'#') ++end;
    if (address.mid(start + 2, end - start - 2).contains(u'@')) refuseAddress();
}

}  // namespace nuv
