#pragma once

// The host side of "nuv_formation_editor/files": file panels, reading a picked file, writing a
// file the user names, images on the clipboard, web addresses and the language switch. One handler
// serves every engine's files channel; it keeps no state of its own.

#include "host/platform_backends.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <variant>

namespace nuv {

inline constexpr auto kFilesChannelName = "nuv_formation_editor/files";

// The host's language switch: takes "zh" or "en" (already checked) and whether a language already
// in force wins; it retitles the windows and tells every engine.
using LanguageSwitch = std::function<void(const QString& language, bool initializeOnly)>;

class FilesChannel {
public:
    // None of the services is owned; all must outlive the channel.
    FilesChannel(const WindowSystem& windows, FilePanels& panels, UrlOpener& urls,
                 ImageClipboard& clipboard, LanguageSwitch switchLanguage = {});
    FilesChannel(const FilesChannel&) = delete;
    FilesChannel& operator=(const FilesChannel&) = delete;

    // Installed by the host once its language switch exists; until then "setLanguage" is checked
    // and answered without effect.
    void setLanguageSwitch(LanguageSwitch switchLanguage);

    // Handles one call; `respond` is called exactly once, for panels when the panel has finished
    // and for reads and writes when the worker thread is done.
    void handle(const QString& method, const Json& arguments, HostRespond respond);

private:
    void pickFile(bool withPath, HostRespond respond);
    void chooseSavePath(const Json& arguments, HostRespond respond);
    void chooseExportDirectory(const Json& arguments, HostRespond respond);
    void saveFile(const Json& arguments, HostRespond respond);
    void copyImage(const Json& arguments, HostRespond respond);
    HostReply openExternal(const Json& arguments);
    HostReply setLanguage(const Json& arguments);
    QWidget* panelParent() const;
    QString startFolder(const Json& arguments) const;

    const WindowSystem& windows_;
    FilePanels& panels_;
    UrlOpener& urls_;
    ImageClipboard& clipboard_;
    LanguageSwitch switchLanguage_;
};

// The address in `text` when it may be opened in a browser: http or https in any letter case, a
// non-empty host, no user name, password or "@" in the authority, no control or white-space
// character, and no encoded line break ("%0a"/"%0d" in either case). Checked on the raw text.
std::optional<QUrl> acceptedWebAddress(const QString& text);

// Reads a picked file: regular files only (a pipe or device would block or never end), at most
// 8 MiB. Blocking; the errors are those of the channel ("too_large", "read_failed").
std::variant<QByteArray, HostError> readPickedFile(const QString& path);

// An image for the clipboard: the PNG bytes (the caller's own when they are PNG already, else
// re-encoded) and a TIFF encoding (empty when the platform has no TIFF writer); nullopt when the
// bytes are no image.
struct ClipboardImage {
    QByteArray png;
    QByteArray tiff;
};
std::optional<ClipboardImage> encodeClipboardImage(const QByteArray& bytes);

}  // namespace nuv
