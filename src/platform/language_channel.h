#pragma once

#include "embedding/method_channel.h"
#include "platform/language_host.h"

namespace nuv {

// LanguageHost over an engine's channels: "getLanguage" and the host's "changed" on the language
// channel, "setLanguage" on the files channel. It installs the language channel's handler at once
// ("changed" is answered none and reported through `changed`; every other method is answered
// not-implemented) and removes it when destroyed. The files channel's other methods belong to
// other services; this object installs nothing there.
class ChannelLanguageHost final : public LanguageHost {
    Q_OBJECT

  public:
    static constexpr const char* kLanguageChannel = "nuv_formation_editor/language";
    static constexpr const char* kFilesChannel = "nuv_formation_editor/files";

    // Both channels on the engine's messenger.
    explicit ChannelLanguageHost(Messenger* messenger, QObject* parent = nullptr);
    ChannelLanguageHost(MethodChannel language, MethodChannel files, QObject* parent = nullptr);
    ~ChannelLanguageHost() override;

    QCoro::Task<std::optional<QString>> getLanguage() override;
    void setLanguage(const QString& language, bool initializeOnly) override;

  private:
    MethodChannel language_;
    MethodChannel files_;
};

}  // namespace nuv
