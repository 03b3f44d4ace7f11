// The codes tab with long codes, offscreen, the toolbox view shown on that tab.
//  - BoxShow: a code handed to the code box (as a rebuild or a paste does) until it is painted,
//    against the bare work for the same picture: a plain text box given the part that is shown.
//    "wholeLayout_us" is what laying out the whole code costs (the box as it was), up to 3 M units.
//  - PasteAndLoad: "粘贴导入" from the clipboard until the code is loaded (or refused with its
//    message). Every pass of the event loop is timed on its own: "longestPassMs" is how long the
//    windows froze at most; "decodeMs" is the decoding alone (trim and decode, the work that runs on
//    a worker thread), measured in the same run; "loaded" is 1 when the formation arrived.
//  - PromptImport: the import action "importWebsite" through its real prompt: the code pasted into
//    the prompt's box with the keyboard and confirmed, until the formation is the document (or the
//    code is refused with its message); the same counters, "decodeMs" the decode alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

#include "app/editor_page/editor_page_archive_features.h"
#include "app/editor_page/editor_page_controller.h"
#include "app/engine_context.h"
#include "app/toolbox/editor_page_toolbox.h"
#include "app/toolbox/toolbox_view.h"
#include "domain/formation_exchange.h"
#include "domain/text.h"
#include "editor/asset_bundle.h"
#include "embedding/embedding.h"
#include "side_by_side.h"
#include "storage/formation_repository.h"
#include "widgets/code_box.h"

#include <qcoro/qcorotask.h>

namespace {

using namespace nuv;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A project text of `count` pieces, as the program writes it (many short lines), or compact: one
// line without spaces, as a code copied from elsewhere comes.
QString projectCode(int count, bool compact) {
    QList<Piece> pieces;
    for (int i = 0; i < count; ++i)
        pieces.append(Piece({.id = QStringLiteral("z") + QString::number(i),
                             .type = QStringLiteral("zombie"),
                             .row = i % 5,
                             .col = i % 9}));
    const Formation formation =
        Formation(FormationArgs{.mapId = QStringLiteral("day")}).copy({.pieces = pieces});
    QString text = FormationExchange::encode(formation, FormationFormat::Project);
    if (compact) text = fromUtf8(writeJson(readJson(text, QStringLiteral("无效"))));
    return text;
}

QString codeFor(int index) {
    switch (index) {
        case 0:
            return projectCode(500, true);
        case 1:
            return projectCode(2000, true);
        case 2:
            return projectCode(5000, false);
        case 3: {
            // 16 M code units that trim to the 5000-piece text: trimming and decoding all of it.
            const QString code = projectCode(5000, false);
            const qsizetype pad = (16 * 1024 * 1024 - code.size()) / 2;
            return QString(pad, QLatin1Char(' ')) + code + QString(pad, QLatin1Char('\n'));
        }
        default:
            return QString(16 * 1024 * 1024, QLatin1Char('A'));  // beyond every format's limit
    }
}

// One toolbox page over an in-memory archive, its view on the codes tab; loading a formation
// is taken as done once it arrives (the main engine's side is not part of this view).
struct Toolbox {
    QTemporaryDir folder;
    std::unique_ptr<Engine> engine;
    EngineContext* context = nullptr;
    std::unique_ptr<EditorPageController> page;
    std::unique_ptr<ToolboxView> view;
    int loaded = 0;

    Toolbox() {
        engine = std::make_unique<Engine>("main", EngineOptions{AssetBundle::buildRoot()});
        EntryPointRegistry entries;
        entries.add("entry", [this](const EngineStart& start) {
            context = new EngineContext(start, EngineRole::Main, folder.filePath("prefs"));
        });
        engine->run("entry", entries);
        auto opening = FormationRepository::open(QStringLiteral(":memory:"));
        std::shared_ptr<FormationRepository> repository = QCoro::waitFor(opening);
        EditorPageDescription description;
        description.session = EditorSession::create(repository, {.persistDraft = false});
        page = std::make_unique<EditorPageController>(*context, std::move(description));
        EditorPageToolbox::of(*page).services().navigateFormation = [this](Formation formation,
                                                                           QString) -> QCoro::Task<void> {
            loaded = formation.objects().isEmpty() ? 0 : 1;
            co_return;
        };
        page->setUp();
        EditorPageToolbox::of(*page).chooseTab(4);
        view = std::make_unique<ToolboxView>(*page);
        view->resize(ToolboxView::kWidth, ToolboxView::kHeight);
        view->show();
        QCoreApplication::processEvents();
    }
    ~Toolbox() {
        view.reset();
        page.reset();
        QCoreApplication::processEvents();
    }
};

void paint(QWidget* widget) {
    widget->repaint();
    QCoreApplication::processEvents();
}

void BoxShow(benchmark::State& state) {
    const QString code = codeFor(int(state.range(0)));
    Toolbox toolbox;
    TextFieldController& field = *toolbox.page->state().pasteController;
    QPlainTextEdit bare;
    bare.setFixedSize(390, 48);
    bare.show();
    const QString shown = CodeBox::shownText(code, toolbox.context->language());
    int round = 0;
    QString next;
    nuv::bench::sideBySide(
        state,
        [&] {
            // A different text each round, so that each is really shown.
            field.setText(QString());
            bare.setPlainText(QString());
            QCoreApplication::processEvents();
            // Every other round an equal copy that shares nothing with the shown text.
            next = ++round % 2 ? code : QString(code.constData(), code.size());
        },
        [&] {
            field.setText(next);
            paint(toolbox.view.get());
        },
        [&] {
            bare.setPlainText(shown);
            paint(&bare);
        });
    if (code.size() <= 3 * 1024 * 1024) {
        QPlainTextEdit whole;
        whole.setFixedSize(390, 48);
        whole.show();
        const auto start = Clock::now();
        whole.setPlainText(code);
        paint(&whole);
        state.counters["wholeLayout_us"] = msSince(start) * 1000;
    }
    state.counters["codeUnits"] = double(code.size());
    state.counters["shownUnits"] =
        double(toolbox.view->findChild<CodeBox*>("formation-input")->toPlainText().size());
}

void PasteAndLoad(benchmark::State& state) {
    const QString code = codeFor(int(state.range(0)));
    Toolbox toolbox;
    EditorPageToolbox& tools = EditorPageToolbox::of(*toolbox.page);
    double longest = 0, total = 0, decode = 0;
    for (auto _ : state) {
        state.PauseTiming();
        toolbox.page->state().pasteController->setText(QString());
        toolbox.loaded = 0;
        QGuiApplication::clipboard()->setText(code);
        QCoreApplication::processEvents();
        {
            const auto start = Clock::now();
            {
                const QString trimmed = trimWhiteSpace(code);
                try {
                    benchmark::DoNotOptimize(FormationExchange::decode(trimmed));
                } catch (const std::exception&) {
                }
            }
            decode = msSince(start);
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        auto pass = Clock::now();
        QCoro::Task<void> pasting = tools.pasteAndLoadFormation();
        longest = msSince(pass);
        while (toolbox.page->state().pasting) {
            pass = Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, msSince(pass));
        }
        pass = Clock::now();
        paint(toolbox.view.get());
        longest = std::max(longest, msSince(pass));
        total = msSince(start);
    }
    state.counters["codeUnits"] = double(code.size());
    state.counters["longestPassMs"] = longest;
    state.counters["totalMs"] = total;
    state.counters["decodeMs"] = decode;
    state.counters["loaded"] = toolbox.loaded;
}

QDialog* openPrompt() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("text-prompt") && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    }
    return nullptr;
}

void PromptImport(benchmark::State& state) {
    const QString code = codeFor(int(state.range(0)));
    Toolbox toolbox;
    EditorPageTransfer& transfer = EditorPageArchiveFeatures::of(*toolbox.page)->transfer();
    const EditorSessionPtr first = toolbox.page->session();
    double longest = 0, total = 0, decode = 0;
    int loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        first->execute(Formation(FormationArgs{.mapId = QStringLiteral("day")}));
        QGuiApplication::clipboard()->setText(code);
        QCoreApplication::processEvents();
        {
            const auto start = Clock::now();
            try {
                benchmark::DoNotOptimize(FormationExchange::decode(code));
            } catch (const std::exception&) {
            }
            decode = msSince(start);
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        const auto timed = [&longest](const auto& step) {
            const auto pass = Clock::now();
            step();
            longest = std::max(longest, msSince(pass));
        };
        longest = 0;
        std::optional<QCoro::Task<void>> importing;
        timed([&] { importing.emplace(transfer.transfer(QStringLiteral("importWebsite"))); });
        QDialog* dialog = openPrompt();
        if (!dialog) {
            state.SkipWithError("no prompt");
            return;
        }
        timed([&] {
            QTest::keyClick(dialog->findChild<QWidget*>(QStringLiteral("text-prompt-field")), Qt::Key_V,
                            Qt::ControlModifier);
        });
        timed([&] {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("text-prompt-ok")),
                              Qt::LeftButton);
        });
        while (!importing->isReady()) timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
        timed([&] { paint(toolbox.view.get()); });
        total = msSince(start);
        loaded = toolbox.page->session()->document().objects().isEmpty() ? 0 : 1;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["codeUnits"] = double(code.size());
    state.counters["longestPassMs"] = longest;
    state.counters["totalMs"] = total;
    state.counters["decodeMs"] = decode;
    state.counters["loaded"] = loaded;
}

}  // namespace

BENCHMARK(BoxShow)->DenseRange(0, 4)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(PasteAndLoad)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(PromptImport)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
