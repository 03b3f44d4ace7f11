/*
 * Renders a formation to PNG bytes and passes them on, either to the host's "copyImage" call or to
 * a file the user names. Both routes go through renderPng, which waits for the artwork before it
 * encodes; copy and exportImage then give the bytes to one further awaited step. The coroutines
 * work on their own copies of the channel, the file service and the artwork pointer, not on
 * members of the object that started them. Failures travel as exceptions through the returned
 * tasks.
 */
#include "library/formation_images.h"

#include "domain/errors.h"
#include "editor/original_assets.h"
#include "editor/png_export.h"
#include "embedding/channel_value.h"
#include "platform/file_dialogs.h"

namespace nuv {

namespace {

const QString kUnsupported = QStringLiteral("当前平台不支持复制图片");
const QString kPngType = QStringLiteral("image/png");

// Called anew after a suspension, because the artwork may be destroyed while a coroutine waits; a
// cleared pointer then ends in a StateError instead of a null dereference.
OriginalAssets& stillThere(const QPointer<OriginalAssets>& assets) {
    if (!assets) throw StateError(QStringLiteral("美术资源已释放"));
    return *assets;
}

QCoro::Task<QByteArray> renderPng(QPointer<OriginalAssets> assets, Formation formation) {
    QFuture<void> loading = stillThere(assets).ensureLoaded();
    co_await loading;
    loading.waitForFinished();  // rethrows the load's failure; it has finished already
    auto exporting = exportPng(stillThere(assets), std::move(formation),
                               PngExportOptions{.multiplier = FormationImages::kMultiplier});
    co_return co_await exporting;
}

QCoro::Task<void> sendToPasteboard(MethodChannel files, QByteArray bytes) {
    ChannelValue arguments = ChannelValue::object();
    arguments["bytes"] = channelBytes(bytes);
    auto asking = files.call(QStringLiteral("copyImage"), std::move(arguments));
    const ChannelReply reply = co_await asking;
    if (reply.isError()) throw ChannelError(reply.errorCode(), reply.errorMessage());
    // No handler, or anything but true: the platform cannot put pictures on its pasteboard.
    if (!reply.isTrue()) throw FileSystemError(kUnsupported, QString());
}

}  // namespace

FormationImages::FormationImages(OriginalAssets& assets, MethodChannel files, ProjectFiles projectFiles)
    : assets_(&assets), files_(std::move(files)), projectFiles_(std::move(projectFiles)) {}

QCoro::Task<QByteArray> FormationImages::render(Formation formation) const {
    return renderPng(assets_, std::move(formation));
}

QCoro::Task<void> FormationImages::copy(Formation formation) const {
    // Copies: `this` need not outlive the awaits.
    const MethodChannel files = files_;
    auto rendering = renderPng(assets_, std::move(formation));
    QByteArray bytes = co_await rendering;
    auto sending = sendToPasteboard(files, std::move(bytes));
    co_await sending;
}

// Not a coroutine itself: `this` is needed only until files_ has been copied into the by-value
// parameter of sendToPasteboard.
QCoro::Task<void> FormationImages::copyBytes(QByteArray bytes) const {
    return sendToPasteboard(files_, std::move(bytes));
}

QCoro::Task<bool> FormationImages::exportImage(Formation formation, QString name) const {
    const ProjectFiles projectFiles = projectFiles_;
    auto rendering = renderPng(assets_, std::move(formation));
    QByteArray bytes = co_await rendering;
    auto saving = projectFiles.save(fileName(name), std::move(bytes), kPngType);
    const std::optional<QString> path = co_await saving;
    co_return path.has_value();
}

// Replaces one character by one, so the length is kept: "a/b:c" gives "a_b_c.png". An empty name
// gives just ".png".
QString FormationImages::fileName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'\\' || u == u'/' || u == u':' || u == u'*' || u == u'?' || u == u'"' ||
            u == u'<' || u == u'>' || u == u'|') {
            c = u'_';
        }
    }
    return safe + QStringLiteral(".png");
}

}  // namespace nuv
