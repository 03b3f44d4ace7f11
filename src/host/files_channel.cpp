/*
 * Answers host calls that arrive as a method name with JSON arguments: picking, saving and
 * choosing files, copying an image, opening a web address and switching language. handle() picks
 * the branch. Language and web address calls are answered before it returns, while the others pass
 * the respond callback along, through a file panel, a pool thread or both. A cancelled panel is
 * answered with a null JSON value and a failure with a HostError, so the caller can tell them
 * apart. The free functions at the end use no channel state, which lets the file read and the
 * image encoding run on a pool thread.
 */
#include "host/files_channel.h"

#include "domain/errors.h"
#include "platform/project_files.h"
#include "storage/atomic_file.h"
#include "storage/bounded_file.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImage>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuv {

namespace {

HostError error(const char* code, const char* message) {
    return HostError{QString::fromLatin1(code), QString::fromUtf8(message)};
}

// `number` is an errno value. strerror() gives its text in the locale's encoding, hence
// fromLocal8Bit here and not fromUtf8 as in error().
HostError systemError(const char* code, int number) {
    return HostError{QString::fromLatin1(code), QString::fromLocal8Bit(std::strerror(number))};
}

// An empty array gives an empty binary value, not null, so a picked empty file stays distinct from
// a cancelled panel.
Json bytesValue(const QByteArray& bytes) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    return Json::binary(std::vector<std::uint8_t>(begin, begin + bytes.size()));
}

// Gives nothing when the key is missing or holds another type; a JSON string is not taken as
// bytes. The result is a deep copy, so it can go to a worker after `arguments` is gone.
std::optional<QByteArray> bytesArgument(const Json& arguments, const char* key) {
    if (!arguments.is_object()) {
        return std::nullopt;
    }
    const auto it = arguments.find(key);
    if (it == arguments.end() || !it->is_binary()) {
        return std::nullopt;
    }
    const auto& binary = it->get_binary();
    return QByteArray(reinterpret_cast<const char*>(binary.data()),
                      static_cast<qsizetype>(binary.size()));
}

// An empty string counts as present; only a missing key or a value of another type gives nothing.
std::optional<QString> textArgument(const Json& arguments, const char* key) {
    if (!arguments.is_object()) {
        return std::nullopt;
    }
    const auto it = arguments.find(key);
    if (it == arguments.end() || !it->is_string()) {
        return std::nullopt;
    }
    return fromUtf8(it->get<std::string>());
}

// Runs `work` on the shared thread pool and hands its result to `deliver` on this thread.
template <typename Result, typename Work, typename Deliver>
void offThread(Work work, Deliver deliver) {
    auto* watcher = new QFutureWatcher<Result>();
    // The watcher is also the context object, so the handler runs in the thread that called
    // offThread(), which needs a running event loop. Connecting before setFuture() means that even
    // work that ends at once is not missed.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, deliver = std::move(deliver)]() mutable {
                         deliver(watcher->result());
                         // Deletion waits for the event loop because the watcher is still emitting
                         // the signal that runs this handler.
                         watcher->deleteLater();
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// The length 8 is given explicitly to leave out the literal's terminating null. Shorter input
// simply does not match.
bool hasPngSignature(const QByteArray& bytes) {
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    return bytes.startsWith(QByteArrayView(kSignature, 8));
}

}  // namespace

FilesChannel::FilesChannel(const WindowSystem& windows, FilePanels& panels, UrlOpener& urls,
                           ImageClipboard& clipboard, LanguageSwitch switchLanguage)
    : windows_(windows),
      panels_(panels),
      urls_(urls),
      clipboard_(clipboard),
      switchLanguage_(std::move(switchLanguage)) {}

void FilesChannel::setLanguageSwitch(LanguageSwitch switchLanguage) {
    switchLanguage_ = std::move(switchLanguage);
}

// The window check comes first, so once the editor window is gone even an unknown method gets
// "closed" and not HostNotImplemented.
void FilesChannel::handle(const QString& method, const Json& arguments, HostRespond respond) {
    if (windows_.editorWindow() == nullptr) {
        respond(error("closed", "窗口已关闭"));
    } else if (method == QLatin1String("setLanguage")) {
        respond(setLanguage(arguments));
    } else if (method == QLatin1String("openExternal")) {
        respond(openExternal(arguments));
    } else if (method == QLatin1String("pickProject")) {
        pickFile(false, std::move(respond));
    } else if (method == QLatin1String("pickFormation")) {
        pickFile(true, std::move(respond));
    } else if (method == QLatin1String("chooseSavePath")) {
        chooseSavePath(arguments, std::move(respond));
    } else if (method == QLatin1String("chooseExportDirectory")) {
        chooseExportDirectory(arguments, std::move(respond));
    } else if (method == QLatin1String("copyImage")) {
        copyImage(arguments, std::move(respond));
    } else if (method == QLatin1String("saveFile")) {
        saveFile(arguments, std::move(respond));
    } else {
        respond(HostNotImplemented{});
    }
}

// Prefers the key window, so that a panel opens over the window in use, and falls back to the
// editor window, which handle() has already found to exist.
QWidget* FilesChannel::panelParent() const {
    QWidget* key = windows_.keyWindow();
    return key != nullptr ? key : windows_.editorWindow();
}

QString FilesChannel::startFolder(const Json& arguments) const {
    const auto directory = textArgument(arguments, "directory");
    return directory ? *directory : windows_.documentsFolder();
}

// With `withPath` the reply is an object holding "path" and "bytes", without it the bytes alone.
// The callbacks capture no `this`, so they do not depend on the channel while the panel is open or
// the file is being read.
void FilesChannel::pickFile(bool withPath, HostRespond respond) {
    panels_.chooseFile(panelParent(), [withPath, respond](std::optional<QString> path) {
        if (!path) {
            respond(Json());
            return;
        }
        offThread<std::variant<QByteArray, HostError>>(
            [file = *path] { return readPickedFile(file); },
            [withPath, respond, file = *path](std::variant<QByteArray, HostError> read) {
                if (auto* failure = std::get_if<HostError>(&read)) {
                    respond(*failure);
                } else if (withPath) {
                    Json map = Json::object();
                    map["path"] = toUtf8(file);
                    map["bytes"] = bytesValue(std::get<QByteArray>(read));
                    respond(std::move(map));
                } else {
                    respond(bytesValue(std::get<QByteArray>(read)));
                }
            });
    });
}

// Only replies with the path; nothing is written here. saveFile() is the call that also writes.
void FilesChannel::chooseSavePath(const Json& arguments, HostRespond respond) {
    const auto name = textArgument(arguments, "name");
    if (!name) {
        respond(error("arguments", "文件参数无效"));
        return;
    }
    panels_.chooseSavePath(panelParent(), startFolder(arguments), *name,
                           [respond](std::optional<QString> path) {
                               respond(path ? Json(toUtf8(*path)) : Json());
                           });
}

void FilesChannel::chooseExportDirectory(const Json& arguments, HostRespond respond) {
    panels_.chooseFolder(panelParent(), startFolder(arguments),
                         [respond](std::optional<QString> path) {
                             respond(path ? Json(toUtf8(*path)) : Json());
                         });
}

void FilesChannel::saveFile(const Json& arguments, HostRespond respond) {
    const auto name = textArgument(arguments, "name");
    const auto bytes = bytesArgument(arguments, "bytes");
    if (!name || !bytes) {
        respond(error("arguments", "文件参数无效"));
        return;
    }
    // No start folder is passed here, so a "directory" argument has no effect on this call, unlike
    // in chooseSavePath().
    panels_.chooseSavePath(
        panelParent(), QString(), *name, [respond, bytes = *bytes](std::optional<QString> path) {
            if (!path) {
                respond(Json());
                return;
            }
            offThread<std::optional<HostError>>(
                [file = *path, bytes]() -> std::optional<HostError> {
                    // Exceptions become a HostError inside the worker, so the delivering side sees
                    // an ordinary result: no value means the write succeeded, and the reply is
                    // then the path.
                    try {
                        atomicWriteFile(file, bytes);
                        return std::nullopt;
                    } catch (const NuvError& failure) {
                        return HostError{QStringLiteral("write_failed"), failure.message()};
                    } catch (const std::exception& failure) {
                        return HostError{QStringLiteral("write_failed"),
                                         QString::fromLocal8Bit(failure.what())};
                    }
                },
                [respond, file = *path](std::optional<HostError> failure) {
                    respond(failure ? HostReply(*failure) : HostReply(Json(toUtf8(file))));
                });
        });
}

void FilesChannel::copyImage(const Json& arguments, HostRespond respond) {
    const auto bytes = bytesArgument(arguments, "bytes");
    if (!bytes) {
        respond(error("image", "图片数据无效"));
        return;
    }
    // The worker's callback gets this pointer and not `this`, so the clipboard object has to live
    // until the encoding has been delivered. putImage() runs back on the calling thread; only the
    // encoding is done in the pool.
    ImageClipboard* clipboard = &clipboard_;
    offThread<std::optional<ClipboardImage>>(
        [bytes = *bytes] { return encodeClipboardImage(bytes); },
        [respond, clipboard](std::optional<ClipboardImage> image) {
            if (!image) {
                respond(error("image", "图片数据无效"));
                return;
            }
            respond(Json(clipboard->putImage(image->png, image->tiff)));
        });
}

HostReply FilesChannel::openExternal(const Json& arguments) {
    const auto text = textArgument(arguments, "url");
    const auto url = text ? acceptedWebAddress(*text) : std::nullopt;
    if (!url) {
        return error("invalid_url", "只支持有效的 HTTP/HTTPS 网页地址");
    }
    return Json(urls_.open(*url));
}

// Accepts exactly "zh" and "en", in lower case. With no switch installed, a valid language is
// still answered with null.
HostReply FilesChannel::setLanguage(const Json& arguments) {
    const auto language = textArgument(arguments, "language");
    if (!language || (*language != QLatin1String("zh") && *language != QLatin1String("en"))) {
        return error("language", "Unsupported language");
    }
    // textArgument() returned a value, so `arguments` is known to be an object here. A missing or
    // non-boolean "initializeOnly" counts as false.
    const auto only = arguments.find("initializeOnly");
    const bool initializeOnly = only != arguments.end() && only->is_boolean() && only->get<bool>();
    if (switchLanguage_) {
        switchLanguage_(*language, initializeOnly);
    }
    return Json();
}

// Returns the parsed address only if every check passes. Spaces are refused and not trimmed, so a
// leading or trailing one fails the whole text. The raw text is checked as well as the parsed
// form, because parsing can drop details.
std::optional<QUrl> acceptedWebAddress(const QString& text) {
    if (holdsHiddenCharacter(text)) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c.isSpace()) {
            return std::nullopt;
        }
    }
    // "%0[ad]" in either letter case: an encoded line feed or carriage return.
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        const char16_t next = text[i + 2].toLower().unicode();
        if (text[i] == u'%' && text[i + 1] == u'0' && (next == u'a' || next == u'd')) {
            return std::nullopt;
        }
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return std::nullopt;
    }
    if (url.host().isEmpty() || !url.userName().isEmpty() || !url.password().isEmpty()) {
        return std::nullopt;
    }
    // An empty user part ("https://@host") leaves no user name in the parsed form; refuse the "@"
    // in the raw authority as well.
    const qsizetype start = text.indexOf(QLatin1String("//"));
    if (start < 0) {
        return std::nullopt;
    }
    qsizetype end = start + 2;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#') {
        ++end;
    }
    if (text.mid(start + 2, end - start - 2).contains(u'@')) {
        return std::nullopt;
    }
    return url;
}

// Runs on a pool thread, so it returns failures as values and touches no window.
std::variant<QByteArray, HostError> readPickedFile(const QString& path) {
    BoundedFileRead read = readBoundedFile(path);
    if (read.ok()) return std::move(read.bytes);
    const BoundedFileFailure& failure = *read.failure;
    switch (failure.refusal) {
        case FileRefusal::TooLarge:
            // The limit is applied inside readBoundedFile(); this text only repeats it, so the two
            // have to change together.
            return error("too_large", "项目文件超过 8 MiB");
        case FileRefusal::Missing:
        case FileRefusal::Unreadable:
            return systemError("read_failed", failure.error);
        // There is no errno text to show for this refusal, so it leaves the switch and uses the
        // reader's own message.
        case FileRefusal::NotAFile:
            break;
    }
    return HostError{QStringLiteral("read_failed"), failure.message};
}

// PNG is required and TIFF is optional: without a PNG there is no result, while `tiff` may come
// back empty.
std::optional<ClipboardImage> encodeClipboardImage(const QByteArray& bytes) {
    // PNG input is decoded too, although its bytes are passed on unchanged below, so data that has
    // the signature but cannot be decoded is refused.
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        return std::nullopt;
    }
    ClipboardImage result;
    if (hasPngSignature(bytes)) {
        result.png = bytes;
    } else {
        QBuffer buffer(&result.png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            return std::nullopt;
        }
    }
    // TIFF writing depends on the image format plugins present at run time.
    if (QImageWriter::supportedImageFormats().contains("tiff")) {
        QBuffer buffer(&result.tiff);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "TIFF")) {
            // A failed save may have left part of an image in the buffer; clearing it keeps `tiff`
            // either complete or empty.
            result.tiff.clear();
        }
    }
    return result;
}

}  // namespace nuv
