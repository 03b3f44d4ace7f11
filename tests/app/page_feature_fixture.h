/*
 * Lets a test drive one editor feature and then inspect plain fields to see what the feature did.
 * Calls from the feature end in one of three places: FakePage, which counts or stores requests to
 * the page, the closures of fakeDialogs, which answer from DialogAnswers and log there, and the
 * files channel handler, which answers from the fixture's own fields. A test therefore sets the
 * answers first, hands the page over with takePage, runs the feature, and reads the records
 * afterwards.
 */
#pragma once

// A page for the editor page's features without the controller or any view: an engine over the
// build's artwork, a repository over a temporary file, a fake host files channel, a fake page that
// records what the features ask of it, and dialogs that answer from fields.

#include "app/editor_page/editor_page_access.h"
#include "app/engine_context.h"
#include "domain/original_catalog.h"
#include "editor/asset_bundle.h"
#include "editor/await.h"
#include "embedding/embedding.h"
#include "platform/file_dialogs.h"
#include "storage/formation_repository.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QTemporaryDir>
#include <deque>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace nuv::test {

class FakePage final : public EditorPageAccess {
  public:
    // Borrowed, and null until the fixture fills it in; context() dereferences it without a check,
    // so it has to be set before a feature uses the page.
    EngineContext* engine = nullptr;
    EditorSessionPtr current;
    EditorTabsPtr tabs;
    OpenCallback open;
    EditorPageState pageState;
    bool toolbox = false;
    bool shown = true;
    bool routeCurrent = true;
    // Second half of the document token. Raising it changes the token while the session stays the
    // same, so a test can make work that remembered the old token see a different document.
    int generation = 0;
    QString documents;
    QStringList messages;
    QStringList actions;  // main actions sent from the toolbox
    // Grows in step with actions: payloads[i] belongs to actions[i], and an action sent without a
    // payload still adds an empty entry.
    std::vector<std::optional<ChannelValue>> payloads;
    int fits = 0;
    int batchFinished = 0;
    int libraryRefreshes = 0;
    QWidget* dialogHost = nullptr;  // the window the standard dialogs open over

    EngineContext& context() const override { return *engine; }
    EditorSessionPtr session() const override { return current; }
    EditorTabsPtr editingTabs() const override { return tabs; }
    OpenCallback openCallback() const override { return open; }
    bool sidebar() const override { return toolbox; }
    bool mounted() const override { return shown; }
    bool routeIsCurrent() const override { return routeCurrent; }
    QString documentToken() const override {
        // With session id "abc" and generation 2 this gives "abc:2". It needs a current session.
        return current->id() + QLatin1Char(':') + QString::number(generation);
    }
    const EditorPageState& state() const override { return pageState; }
    // Applies the change to pageState before returning, with no later frame to wait for, so a test
    // can read the new state straight after the call. An empty change is allowed and alters
    // nothing. rebuildDirectly behaves the same here.
    void rebuild(const Change& change) override {
        if (change) change(pageState);
    }
    void rebuildDirectly(const Change& change) override {
        if (change) change(pageState);
    }
    void finishGesture() override {}
    void finishBatchOperations() override { ++batchFinished; }
    void clearBatchSelection() override { pageState.cells.clear(); }
    void cancelPlanting() override {}
    void fit() override { ++fits; }
    void queueWindowState() override {}
    void message(const QString& text) override { messages.append(text); }
    // Completes without suspending, so the action is recorded by the time the caller gets the task
    // back.
    QCoro::Task<void> mainAction(QString action, std::optional<ChannelValue> payload) override {
        actions.append(action);
        payloads.push_back(std::move(payload));
        co_return;
    }
    QWidget* dialogContext() const override { return dialogHost; }
    QString documentsDirectory() const override { return documents; }
    QCoro::Task<void> refreshEmbeddedLibrary() override {
        ++libraryRefreshes;
        co_return;
    }
};

// Answers of the fake dialogs; each list is used front first, an empty list answers none.
struct DialogAnswers {
    std::deque<std::optional<QString>> renames;
    std::deque<std::optional<ArchiveDetails>> saveAs;
    // Overwritten by each save-as prompt, so it shows the latest offer only; it stays empty when
    // no such prompt was opened.
    std::optional<ArchiveDetails> lastSaveAsOffer;  // name, note, tags the dialog was opened with
    std::function<QCoro::Task<void>(ArchiveHistoryDialog::RestoreOperation, ArchiveHistory)> history;
    std::optional<MapPickerResult> map;
    std::function<void()> whileMapPickerOpen;
    std::optional<FormationFormat> format;
    int formatPrompts = 0;
    std::deque<std::optional<QString>> texts;
    QStringList promptTitles;
    QStringList issueLists;  // title + issues joined by "\n"
    std::optional<PngExportChoice> png;
    QStringList copiedTexts;
    std::vector<QByteArray> generatedImages;
};

inline EditorPageDialogs fakeDialogs(DialogAnswers& answers) {
    // The closures outlive this function, so they capture a pointer to the caller's object and not
    // a reference to a local. The answers must outlive the dialogs, and a test may still change
    // them after this call, since each closure reads them when it runs.
    DialogAnswers* a = &answers;
    EditorPageDialogs dialogs;
    dialogs.rename = [a](QString) -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> answer;
        if (!a->renames.empty()) {
            answer = a->renames.front();
            a->renames.pop_front();
        }
        co_return answer;
    };
    dialogs.archiveSaveAs = [a](QString name, QString note,
                                QStringList tags) -> QCoro::Task<std::optional<ArchiveDetails>> {
        a->lastSaveAsOffer = ArchiveDetails{name, note, tags};
        std::optional<ArchiveDetails> answer;
        if (!a->saveAs.empty()) {
            answer = a->saveAs.front();
            a->saveAs.pop_front();
        }
        co_return answer;
    };
    dialogs.history = [a](ArchiveHistoryDialog::RestoreOperation restore,
                          ArchiveHistory history) -> QCoro::Task<void> {
        if (a->history) {
            // The task is held in a named local so that it lives in this coroutine's frame until
            // the test's history function has finished. Without such a function the dialog ends at
            // once.
            auto running = a->history(std::move(restore), std::move(history));
            co_await running;
        }
    };
    dialogs.mapPicker = [a](Formation, QString, ObservableFlag&, MapPickerDialog::KeepPlantsChanged,
                            bool) -> QCoro::Task<std::optional<MapPickerResult>> {
        // Runs before the answer is read, so the hook can act while the picker counts as open and
        // can even set map for this same call.
        if (a->whileMapPickerOpen) a->whileMapPickerOpen();
        // A copy: the task's promise moves from what it is given.
        std::optional<MapPickerResult> answer = a->map;
        co_return answer;
    };
    dialogs.formatPrompt = [a](Formation, FormationFormat) -> QCoro::Task<std::optional<FormationFormat>> {
        ++a->formatPrompts;
        co_return a->format;
    };
    dialogs.textPrompt = [a](QString title, TextPromptOptions) -> QCoro::Task<std::optional<QString>> {
        a->promptTitles.append(title);
        std::optional<QString> answer;
        if (!a->texts.empty()) {
            answer = a->texts.front();
            a->texts.pop_front();
        }
        co_return answer;
    };
    dialogs.issues = [a](QString title, QStringList issues) -> QCoro::Task<void> {
        a->issueLists.append(title + QLatin1Char('\n') + issues.join(QLatin1Char('\n')));
        co_return;
    };
    dialogs.pngExport = [a]() -> QCoro::Task<std::optional<PngExportChoice>> { co_return a->png; };
    dialogs.generatedImage = [a](QByteArray png, QString, QPointF) -> QCoro::Task<void> {
        a->generatedImages.push_back(png);
        co_return;
    };
    dialogs.comparison = [](Formation, Formation) {};
    dialogs.copyText = [a](QString text) { a->copiedTexts.append(text); };
    return dialogs;
}

// An engine over the generated artwork with its own preferences, a repository in a temporary
// file, a fake host files channel and one page.
class PageFeatureTest : public ::testing::Test {
  protected:
    PageFeatureTest() {
        // The engine comes first because the channel needs its messenger and the page needs the
        // context that its entry function creates. Preferences, archives and documents all go
        // under the temporary folder, so tests do not see each other's data.
        engineHost =
            std::make_unique<Engine>(QStringLiteral("main"), EngineOptions{AssetBundle::buildRoot()});
        EntryPointRegistry entries;
        entries.add("entry", [this](const EngineStart& start) {
            context = new EngineContext(start, EngineRole::Main, folder.filePath(QStringLiteral("prefs")));
        });
        engineHost->run("entry", entries);
        repository =
            nuv::testing::await(FormationRepository::open(folder.filePath(QStringLiteral("archives.db"))));
        files =
            std::make_unique<MethodChannel>(QString::fromLatin1(kFilesChannelName), engineHost->messenger());
        files->setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            if (call.method == QLatin1String("chooseSavePath")) {
                result.success(savePath ? channelText(*savePath) : ChannelValue());
            } else if (call.method == QLatin1String("pickFormation")) {
                result.success(picked);
            } else if (call.method == QLatin1String("copyImage")) {
                copiedImages.push_back(call.arguments["bytes"]);
                result.success(true);
            } else {
                // Other methods succeed with a default value, so a feature that calls one carries
                // on instead of meeting an error.
                result.success(ChannelValue());
            }
        });
        page = new FakePage;
        page->engine = context;
        page->documents = folder.filePath(QStringLiteral("Documents"));
        page->current = EditorSession::create(repository);
    }

    // Passes ownership to the caller, so call it at most once. The page field still points at the
    // same object and can be inspected for as long as the feature keeps it alive.
    std::unique_ptr<EditorPageAccess> takePage() { return std::unique_ptr<EditorPageAccess>(page); }

    QString path(const QString& name) const { return folder.filePath(name); }
    static QByteArray read(const QString& file) {
        QFile f(file);
        // The marker keeps a file that cannot be opened apart from one that exists but is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void write(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        // A failed assertion returns from this helper only; the test is marked as failed but goes
        // on running.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Declared first so that it is destroyed last, after the fixture has let go of the channel,
    // the repository and the engine that work with files in it.
    QTemporaryDir folder;
    std::unique_ptr<Engine> engineHost;
    EngineContext* context = nullptr;
    std::shared_ptr<FormationRepository> repository;
    std::unique_ptr<MethodChannel> files;
    std::optional<QString> savePath;
    ChannelValue picked;
    std::vector<ChannelValue> copiedImages;
    FakePage* page = nullptr;  // owned by the feature under test once taken
    DialogAnswers answers;
};

// A future awaited on the event loop (saves of a session resume on it).
inline void awaitFuture(QFuture<void> future) {
    // The future is passed as a parameter, not captured, because a coroutine's frame holds its
    // parameters while captures stay in the closure.
    nuv::testing::await([](QFuture<void> f) -> QCoro::Task<void> { co_await f; }(std::move(future)));
}
template <typename T>
T awaitFuture(QFuture<T> future) {
    return nuv::testing::await(
        [](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(std::move(future)));
}

inline Piece piece(const char* type, int row, int col) {
    PieceArgs args;
    args.id = newId();
    args.type = QString::fromLatin1(type);
    args.row = row;
    args.col = col;
    // Taken from the spec of the type, so a test names only the type and the cell and still gets
    // the matching layer.
    args.layer = ObjectSpec::byId(args.type).layer;
    return Piece(args);
}

inline Formation formation(const QString& mapId, QList<Piece> pieces) {
    FormationArgs args;
    args.mapId = mapId;
    args.pieces = std::move(pieces);
    return Formation(args);
}

}  // namespace nuv::test
