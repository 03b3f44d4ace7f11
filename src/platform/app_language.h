#pragma once

#include "platform/language_table.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

template <typename T>
class QPromise;

namespace nuv {

class LanguageHost;

// The language in force in one engine and the translation of its Chinese interface texts. Each
// engine owns one (in its EngineContext); nothing is shared between engines. The host holds the
// language for all engines: this object asks it, follows its "changed" messages and offers it
// this engine's language; the file "language-preferences.json" in the preferences folder is the
// fallback while the host has none. All members run on the GUI thread.
class AppLanguage : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kPreferencesFileName = "language-preferences.json";
    static constexpr int kMaxSaveAttempts = 8;

    // `host` may be null (no channels): then the file alone decides. It is not owned. An empty
    // `preferencesDirectory` means the platform has none: no file is read or written.
    AppLanguage(QString preferencesDirectory, LanguageHost* host, QObject* parent = nullptr);
    ~AppLanguage() override;

    // "zh" (initially) or "en".
    const QString& locale() const noexcept { return locale_; }
    bool isEnglish() const noexcept;
    static bool isSupported(const QString& language);

    // The text to show for a Chinese source text: the source itself unless English is in force;
    // then its table entry, else the most specific matching template, else the source.
    QString text(const QString& source) const;

    // Settles the language from the host or, while the host has none, from the file. Concurrent
    // calls share one run; once the host has confirmed a language it completes at once. Failures
    // of the host, an unreadable or malformed file are not errors (the language stays).
    QCoro::Task<void> load();

    // The user's choice. Throws ArgumentError at once unless `language` is "zh" or "en". Switches
    // at once, tells the host, and saves the file after any earlier save; the task fails
    // (FileSystemError) when the save fails or cannot settle, and then the previous language is
    // put back unless the host has confirmed one or the language was changed again meanwhile.
    QCoro::Task<void> setLanguage(const QString& language);

    // Settled once (host, "changed", file, absence of the file or the user).
    bool isResolved() const noexcept { return resolved_; }
    // The host has reported a language at least once; from then on `load` does nothing.
    bool isHostConfirmed() const noexcept { return hostConfirmed_; }

    QString preferencesPath() const;

  signals:
    void localeChanged(const QString& locale);

  private:
    void ensureHostHandler();
    void onHostChanged(const QString& language);
    QCoro::Task<void> followHostChange(QString language);
    QCoro::Task<void> runLoad(std::shared_ptr<QPromise<void>> promise, quint64 generation);
    QCoro::Task<void> loadOnce();
    QCoro::Task<void> runSave(QFuture<void> previousSave, std::shared_ptr<QPromise<void>> promise,
                              QString previous, QString language, quint64 token);
    QCoro::Task<void> saveUntilSettled();
    QCoro::Task<void> restoreAfterFailedSave(QString previous, QString language, quint64 token);
    QCoro::Task<void> writePreferences(QString language) const;
    void receive(const QString& language);
    void setLocaleValue(const QString& language);
    void offerToHost(const QString& language, bool initializeOnly) const;

    QString directory_;
    QPointer<LanguageHost> host_;
    QString locale_ = QStringLiteral("zh");
    // Raised whenever this engine changes the language or takes a new one / for every valid
    // "changed" from the host. A result computed under other revisions is dropped (loads) or
    // triggers another attempt (saves).
    quint64 localRevision_ = 0;
    quint64 nativeRevision_ = 0;
    bool hostHandlerInstalled_ = false;
    bool hostConfirmed_ = false;
    bool resolved_ = false;
    std::optional<QFuture<void>> pendingLoad_;
    quint64 loadGeneration_ = 0;
    // End of the chain of preference writes: each write starts after the previous one ended.
    QFuture<void> saveTail_;
    mutable std::optional<TranslationTable> table_;  // built on first English lookup
};

}  // namespace nuv
