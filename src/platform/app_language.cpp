/*
 * Keeps one engine's interface language in step with the host, the preferences file and the user's
 * choice. Loads ask the host first and read the file only when it gives no answer; a choice takes
 * effect at once, and its write joins a chain of saves. Two revision counters tie the coroutines
 * together: each notes them before suspending and compares afterwards, so a slow answer cannot
 * overwrite a newer language. File work runs on pool threads with copied strings, while members
 * are touched only by the coroutines, which check a QPointer to this object after waiting.
 */
#include "platform/app_language.h"

#include "domain/errors.h"
#include "domain/json.h"
#include "platform/language_host.h"
#include "storage/atomic_file.h"
#include "storage/bounded_file.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent>

namespace nuv {

namespace {

const QString kChinese = QStringLiteral("zh");
const QString kEnglish = QStringLiteral("en");
// The file holds one short member; anything larger is not ours.
constexpr std::size_t kMaxPreferencesBytes = 64 * 1024;

// The future is taken by value so that the coroutine frame holds its own handle while suspended; a
// failure stored in it reaches whoever awaits the task.
QCoro::Task<void> awaitFuture(QFuture<void> future) {
    co_await future;
}

// A host answer counts only when it is a supported language.
QCoro::Task<std::optional<QString>> askHost(QPointer<LanguageHost> host) {
    if (!host) co_return std::nullopt;
    std::optional<QString> answer;
    try {
        // The task is a named local, here and below, for the reason given in loadOnce about
        // co_await temporaries.
        auto asking = host->getLanguage();
        answer = co_await asking;
    } catch (const ChannelError&) {
        // Only a channel failure counts as "no answer"; other exceptions pass on to the caller.
        co_return std::nullopt;
    }
    if (!answer || !AppLanguage::isSupported(*answer)) co_return std::nullopt;
    co_return answer;
}

// Keeps three cases apart: no file, a file with a usable language, and a file without one. For
// {"language":"fr"}, exists is true and language stays empty, so loadOnce leaves the engine
// unresolved instead of treating it as a first start.
struct StoredLanguage {
    bool exists = false;
    std::optional<QString> language;  // set only for a readable file with a valid "language"
};

// Blocking; runs on a worker thread.
StoredLanguage readStoredLanguage(const QString& path) {
    StoredLanguage stored;
    const BoundedFileRead read = readBoundedFile(path, {.maxBytes = kMaxPreferencesBytes});
    if (!read.ok() && read.failure->refusal == FileRefusal::Missing) return stored;
    stored.exists = true;
    // Unreadable, too long, or a FIFO, device or folder in its place: like a file that is not JSON.
    if (!read.ok()) return stored;
    const QByteArray& bytes = read.bytes;
    try {
        const Json document =
            readJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                     QStringLiteral("语言设置格式无效"), kMaxPreferencesBytes);
        const Json* language = jsonOptional(document, "language");
        if (language && language->is_string()) {
            const QString value = fromUtf8(language->get<std::string>());
            if (AppLanguage::isSupported(value)) stored.language = value;
        }
    } catch (const NuvError&) {
        // Not JSON: treated like an unreadable file.
    }
    return stored;
}

// Brings a failure back from the worker as plain values; writePreferences turns it into a
// FileSystemError for the awaiting coroutine.
struct WriteOutcome {
    bool ok = true;
    QString message;
    QString path;
};

// Blocking; runs on a worker thread.
WriteOutcome writeStoredLanguage(const QString& directory, const QString& path, const QString& language) {
    if (!QDir().mkpath(directory)) return {false, QStringLiteral("无法创建设置目录"), directory};
    try {
        Json document = Json::object();
        document["language"] = toUtf8(language);
        const std::string text = writeJson(document);
        atomicWriteFile(path, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    } catch (const FileSystemError& error) {
        return {false, error.message(), error.path()};
    } catch (const std::exception& error) {
        return {false, QString::fromLocal8Bit(error.what()), path};
    }
    return {};
}

}  // namespace

// The save chain starts with a finished future, so the first save, or a load before any save, has
// nothing to wait for.
AppLanguage::AppLanguage(QString preferencesDirectory, LanguageHost* host, QObject* parent)
    : QObject(parent),
      directory_(std::move(preferencesDirectory)),
      host_(host),
      saveTail_(QtFuture::makeReadyFuture()) {}

AppLanguage::~AppLanguage() = default;

bool AppLanguage::isEnglish() const noexcept {
    return locale_ == kEnglish;
}

bool AppLanguage::isSupported(const QString& language) {
    return language == kChinese || language == kEnglish;
}

QString AppLanguage::preferencesPath() const {
    return QDir(directory_).filePath(QString::fromLatin1(kPreferencesFileName));
}

QString AppLanguage::text(const QString& source) const {
    if (!isEnglish()) return source;
    if (!table_) {
        try {
            table_ = TranslationTable::builtIn();
        } catch (const NuvError& error) {
            // The table is compiled in and checked by the tests; without it texts stay Chinese.
            qWarning().noquote() << "translation table unavailable:" << error.message();
            // Storing an empty table fills the optional, so a failed build is neither retried nor
            // logged again at each lookup.
            table_ = TranslationTable();
        }
    }
    return table_->translate(source);
}

void AppLanguage::ensureHostHandler() {
    // The connection is made by the first load or setLanguage, not by the constructor; until then
    // "changed" messages go unnoticed.
    if (hostHandlerInstalled_ || !host_) return;
    hostHandlerInstalled_ = true;
    connect(host_.data(), &LanguageHost::changed, this, &AppLanguage::onHostChanged);
}

// The member is updated before the signal goes out, so a slot that calls text() already gets the
// new language.
void AppLanguage::setLocaleValue(const QString& language) {
    if (locale_ == language) return;
    locale_ = language;
    emit localeChanged(locale_);
}

// Takes a language that did not come from this engine's user. The revision rises only on a real
// difference: a host that confirms "en" while "en" is in force does not invalidate work under way.
void AppLanguage::receive(const QString& language) {
    if (locale_ == language) return;
    ++localRevision_;
    setLocaleValue(language);
}

// Loads pass initializeOnly as true, since they offer a default or the file's value; a user's
// choice and a restore pass false.
void AppLanguage::offerToHost(const QString& language, bool initializeOnly) const {
    if (host_) host_->setLanguage(language, initializeOnly);
}

// ---- host messages ----

void AppLanguage::onHostChanged(const QString& language) {
    if (!isSupported(language)) return;
    followHostChange(language);  // runs on by itself; its own guards handle our destruction
}

// Asks the host again and uses the message's own value only if no answer comes. The coroutine runs
// straight through to its first wait, so the native revision is raised while the signal is being
// handled: of two quick messages with revisions 1 and 2, the first finds 2 on resuming and gives
// up.
QCoro::Task<void> AppLanguage::followHostChange(QString language) {
    QPointer<AppLanguage> self(this);
    const quint64 local = localRevision_;
    const quint64 native = ++nativeRevision_;
    std::optional<QString> answer;
    try {
        auto asking = askHost(host_);
        answer = co_await asking;
    } catch (const std::exception& error) {
        qWarning() << "language: getLanguage failed:" << error.what();
        co_return;
    }
    // The test of self must come first, since the members may be gone after the wait.
    if (!self || local != localRevision_ || native != nativeRevision_) co_return;
    hostConfirmed_ = true;
    resolved_ = true;
    receive(answer.value_or(language));
}

// ---- load ----

QCoro::Task<void> AppLanguage::load() {
    ensureHostHandler();
    if (hostConfirmed_ && resolved_) return awaitFuture(QtFuture::makeReadyFuture());
    if (pendingLoad_) return awaitFuture(*pendingLoad_);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> future = promise->future();
    // Set before runLoad starts, because a load with no host and no folder can finish inside that
    // call and clear it; setting it afterwards would leave a finished future behind.
    pendingLoad_ = future;
    runLoad(promise, ++loadGeneration_);
    return awaitFuture(future);
}

QCoro::Task<void> AppLanguage::runLoad(std::shared_ptr<QPromise<void>> promise, quint64 generation) {
    QPointer<AppLanguage> self(this);
    try {
        auto loading = loadOnce();
        co_await loading;
    } catch (...) {
        promise->setException(std::current_exception());
    }
    // Reached on success and failure alike, as callers sharing the future would otherwise wait
    // forever. The promise is kept by the shared pointer, so this works even when the object is
    // gone.
    promise->finish();
    if (self && loadGeneration_ == generation) pendingLoad_.reset();
}

QCoro::Task<void> AppLanguage::loadOnce() {
    QPointer<AppLanguage> self(this);
    // Noted before waiting for the saves, so that a choice made during that wait also cancels this
    // load.
    const quint64 local = localRevision_;
    const quint64 native = nativeRevision_;
    try {
        // Waiting for queued writes keeps the load from reading a file older than the user's last
        // choice. The copy stays valid if saveTail_ is replaced meanwhile.
        const QFuture<void> saves = saveTail_;
        co_await saves;
    } catch (...) {
        // A failed save was reported to its caller; the load goes on.
    }
    if (!self) co_return;
    auto asking = askHost(host_);
    const std::optional<QString> answer = co_await asking;
    if (!self || local != localRevision_ || native != nativeRevision_) co_return;
    if (answer) {
        hostConfirmed_ = true;
        resolved_ = true;
        receive(*answer);
        co_return;
    }
    if (directory_.isEmpty()) {
        // No preferences folder on this platform: as if there were no file.
        resolved_ = true;
        offerToHost(locale_, true);
        co_return;
    }
    const QString path = preferencesPath();
    // The job is a named local: GCC 12 destroys temporaries of a co_await expression twice.
    const QFuture<StoredLanguage> reading =
        QtConcurrent::run(QThreadPool::globalInstance(), [path] { return readStoredLanguage(path); });
    const StoredLanguage stored = co_await reading;
    if (!self || local != localRevision_ || native != nativeRevision_) co_return;
    if (!stored.exists) {
        resolved_ = true;
        offerToHost(locale_, true);
    } else if (stored.language) {
        receive(*stored.language);
        resolved_ = true;
        offerToHost(locale_, true);
    }
    // An unreadable or malformed file leaves everything as it is; the next poll reads it again.
}

// ---- setLanguage ----

QCoro::Task<void> AppLanguage::setLanguage(const QString& language) {
    // This function is not a coroutine itself, so the exception and the switch below both happen
    // during the call, whether or not the returned task is awaited.
    if (!isSupported(language)) {
        throw ArgumentError(QStringLiteral("不支持的语言（language）：%1").arg(language));
    }
    ensureHostHandler();
    const QString previous = locale_;
    // The token marks this choice; a restore compares it to see whether anything newer has
    // happened.
    const quint64 token = ++localRevision_;
    resolved_ = true;
    setLocaleValue(language);
    offerToHost(language, false);

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> done = promise->future();
    const QFuture<void> previousSave = saveTail_;
    // The new tail is in place before runSave starts, so choices line up: if A is still saving
    // when B is made, B waits for A's future and a later C for B's.
    saveTail_ = done;
    runSave(previousSave, promise, previous, language, token);
    return awaitFuture(done);
}

QCoro::Task<void> AppLanguage::runSave(QFuture<void> previousSave, std::shared_ptr<QPromise<void>> promise,
                                       QString previous, QString language, quint64 token) {
    QPointer<AppLanguage> self(this);
    try {
        co_await previousSave;
    } catch (...) {
        // A failed save does not break the chain.
    }
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block, and the restore has to wait for the host.
    std::exception_ptr failure;
    if (self) {
        try {
            auto saving = saveUntilSettled();
            co_await saving;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure && self) {
        try {
            auto restoring = restoreAfterFailedSave(previous, language, token);
            co_await restoring;
        } catch (const std::exception& error) {
            qWarning() << "language: restoring after a failed save failed:" << error.what();
        }
    }
    // Reported only after the restore, so a caller that sees the failure finds the language
    // already settled.
    if (failure) promise->setException(failure);
    promise->finish();
}

// Repeats write and host query until file, engine and host agree under unchanged revisions. With
// "en" written and the host answering "zh", receive switches to "zh" and raises the revision; the
// second pass writes "zh", gets "zh" back and returns. No answer from the host counts as
// agreement. After kMaxSaveAttempts passes without agreement the save fails.
QCoro::Task<void> AppLanguage::saveUntilSettled() {
    QPointer<AppLanguage> self(this);
    for (int attempt = 0; attempt < kMaxSaveAttempts; ++attempt) {
        const quint64 local = localRevision_;
        const quint64 native = nativeRevision_;
        const QString written = locale_;
        auto writing = writePreferences(written);
        co_await writing;
        if (!self) co_return;
        auto asking = askHost(host_);
        const std::optional<QString> answer = co_await asking;
        if (!self) co_return;
        if (answer && local == localRevision_ && native == nativeRevision_) {
            hostConfirmed_ = true;
            receive(*answer);  // raises the local revision when the host holds another language
        }
        if (local != localRevision_ || native != nativeRevision_) continue;
        if (written == locale_ && (!answer || *answer == written)) co_return;
    }
    throw FileSystemError(QStringLiteral("Language changed during preference save"), QString());
}

QCoro::Task<void> AppLanguage::restoreAfterFailedSave(QString previous, QString language, quint64 token) {
    QPointer<AppLanguage> self(this);
    // A host that has confirmed a language decides what is in force, so it is asked instead of
    // going back to the previous one.
    if (hostConfirmed_) {
        const quint64 local = localRevision_;
        const quint64 native = nativeRevision_;
        auto asking = askHost(host_);
        const std::optional<QString> answer = co_await asking;
        if (self && answer && local == localRevision_ && native == nativeRevision_) receive(*answer);
    } else if (localRevision_ == token && locale_ == language) {
        // Reached only if this choice is still the latest; after a newer one the token no longer
        // matches and that choice stands. Raising the revision makes loads in flight drop their
        // results.
        ++localRevision_;
        setLocaleValue(previous);
        offerToHost(previous, false);
    }
}

QCoro::Task<void> AppLanguage::writePreferences(QString language) const {
    if (directory_.isEmpty()) co_return;  // nowhere to keep it
    // The worker gets copies, as this object may be destroyed while the write is running.
    const QString directory = directory_;
    const QString path = preferencesPath();
    const QFuture<WriteOutcome> job = QtConcurrent::run(
        QThreadPool::globalInstance(),
        [directory, path, language] { return writeStoredLanguage(directory, path, language); });
    const WriteOutcome outcome = co_await job;
    if (!outcome.ok) throw FileSystemError(outcome.message, outcome.path);
}

}  // namespace nuv
