/*
 * Shows the page state's mirrors as child windows and sends each user action back into that state.
 * Controls and drags call the page's rebuild with one of the mirror functions; the page's rebuilt
 * signal then brings control to refresh, which compares a text signature, builds new windows only
 * if it differs, and places them afterwards. The mask is taken from the placed windows, so it has
 * to be set last. Exports run as detached coroutines on copies of the mirror's values.
 */
#include "app/editor_page/mirrors/mirror_windows_view.h"

#include "app/editor_page/editor_page_controller.h"
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/editor_page/mirrors/editor_page_mirrors.h"
#include "app/startup/prompts.h"
#include "domain/errors.h"
#include "editor/board_painter.h"
#include "editor/classic_window.h"
#include "editor/original_assets.h"
#include "editor/png_export.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"
#include "platform/export_preferences.h"
#include "platform/file_dialogs.h"
#include "platform/project_files.h"
#include "storage/file_backups.h"
#include "widgets/screen_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace nuv {

namespace {

// The mirror's frozen board, drawn from 800 x 600 into its scaled size.
class MirrorBoard : public QWidget {
  public:
    MirrorBoard(OriginalAssets& assets, const Formation& document, bool background, QSizeF size,
                QWidget* parent)
        : QWidget(parent),
          painter_(assets, document, BoardPainterOptions{.background = background, .helpers = false}),
          size_(size) {
        // The widget needs whole pixels while the painter keeps the exact size: at 2/3 the board
        // is painted 533.33 wide in a widget of 533.
        setFixedSize(size.toSize());
        repaint_ = painter_.connectRepaint(this, [this] { update(); });
    }
    // The connection ends here, while painter_ still exists; members are destroyed only after this
    // body, and the QObject base after them.
    ~MirrorBoard() override { disconnect(repaint_); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter canvas(this);
        painter_.paint(canvas, size_);
    }

  private:
    BoardPainter painter_;
    QSizeF size_;
    QMetaObject::Connection repaint_;
};

// Positions are left out on purpose: with them, each step of a drag would replace the very window
// being dragged. An entry is the document's text followed by, for example, "0.5b-|" for half scale
// with background and the normal board width.
QString signature(const EditorPageState& state) {
    QString text;
    for (qsizetype i = 0; i < state.mirrors.size(); ++i) {
        text += canonicalDocumentText(state.mirrors[i]) + QString::number(state.mirrorScales[i]) +
                QLatin1Char(state.mirrorBackgrounds[i] ? 'b' : '-') +
                QLatin1Char(state.mirrorPokerWidths[i] ? 'p' : '-') + QLatin1Char('|');
    }
    return text;
}

}  // namespace

MirrorWindowsView::MirrorWindowsView(EditorPageController& page, QWidget* parent)
    : QWidget(parent), page_(&page), backups_(std::make_shared<FileBackups>(page.context().fileBackups())) {
    EngineContext& context = page.context();
    const MethodChannel files = context.channel(QString::fromLatin1(kFilesChannelName));
    files_ = std::make_shared<ProjectFiles>(
        files,
        ExportPreferences(context.preferencesDirectory(),
                          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), files),
        *backups_);
    // The controls write through the page's rebuild, so this one connection covers the view's own
    // changes as well as those made elsewhere.
    connect(&page, &EditorPageController::rebuilt, this, &MirrorWindowsView::refresh);
    connect(&context.language(), &AppLanguage::localeChanged, this, &MirrorWindowsView::retranslate);
    // Covers the stage, whose size it follows.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    refresh();
}

bool MirrorWindowsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The event is only observed, never swallowed, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

MirrorWindowsView::~MirrorWindowsView() = default;

void MirrorWindowsView::refresh() {
    if (!page_) return;
    const EditorPageState& state = page_->state();
    const QString shown = signature(state);
    // With no mirrors the signature is empty, as shown_ is at the start, so nothing is built. The
    // count is checked as well, so that windows_ has one entry per mirror before the placing loop.
    if (shown != shown_ || windows_.size() != static_cast<size_t>(state.mirrors.size())) {
        // Deletion is deferred because this can run inside a signal of a control in the window
        // being replaced, such as its scale menu.
        for (const QPointer<ClassicWindow>& window : windows_) {
            if (window) window->deleteLater();
        }
        windows_.clear();
        for (int i = 0; i < state.mirrors.size(); ++i) {
            // The cast relies on buildWindow returning the ClassicWindow it creates.
            windows_.emplace_back(static_cast<ClassicWindow*>(buildWindow(i)));
        }
        shown_ = shown;
    }
    // Each window stands where the page keeps it, moved (and shrunk) as far as needed to lie fully
    // in what of the stage the editor window shows.
    QRect shownArea = rect();
    // The top-level window's rectangle is brought into this view's coordinates before the two are
    // intersected. If the view is itself top-level, its own rectangle is the whole area.
    if (const QWidget* top = window(); top && top != this) {
        shownArea &= QRect(mapFromGlobal(top->mapToGlobal(QPoint(0, 0))), top->size());
    }
    for (size_t i = 0; i < windows_.size(); ++i) {
        if (!windows_[i]) continue;
        const auto index = static_cast<qsizetype>(i);
        const QSize natural =
            mirrorWindowSize(state.mirrorScales.value(index), state.mirrorPokerWidths.value(index)).toSize();
        // The fitted rectangle is used for display only and is not written to the state, so a
        // window can return to its kept place once there is room again. The drag handler has to
        // allow for this difference.
        const QRect placed =
            fitRect(QRect(state.mirrorPositions.value(index).toPoint(), natural), shownArea);
        windows_[i]->setFixedSize(placed.size());
        windows_[i]->move(placed.topLeft());
    }
    // The mask reads the windows' geometry and so must follow the moves above.
    updateMask();
}

// Builds the window for one mirror from the state as it is now; the index is baked into its
// handlers and object names. That holds because adding or closing a mirror changes the signature's
// entries and replaces the windows.
QWidget* MirrorWindowsView::buildWindow(int index) {
    EditorPageController& page = *page_;
    const EditorPageState& state = page.state();
    AppLanguage& language = page.context().language();
    const bool poker = state.mirrorPokerWidths[index];
    const double scale = state.mirrorScales[index];
    const QSizeF size = mirrorWindowSize(scale, poker);
    // The board takes the unclamped size while the window is clamped: at 2.0 the normal board is
    // 1600 x 1200 in a 1000 x 570 window, and the scroll area bridges the gap.
    const double boardWidth = (poker ? 800 * kPokerWidthFactor : 800) * scale;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QWidget(body);
    row->setFixedHeight(34);
    auto* controls = new QHBoxLayout(row);
    controls->setContentsMargins(6, 0, 6, 0);
    auto* label = new QLabel(language.text(QStringLiteral("比例 ")), row);
    label->setObjectName(QStringLiteral("mirror-scale-label-%1").arg(index));
    label->setFont(themeFont(label->font(), TextSize::Body));
    controls->addWidget(label);
    auto* scales = new QComboBox(row);
    scales->setObjectName(QStringLiteral("mirror-scale-%1").arg(index));
    for (const MirrorScale& choice : kMirrorScales) {
        scales->addItem(QString::fromUtf8(choice.label), choice.value);
        // The scale is matched with a tolerance because it is a double such as 2/3. A scale
        // outside the list leaves the first entry selected. This happens before the signal is
        // connected, so it writes nothing back.
        if (qFuzzyCompare(choice.value, scale)) scales->setCurrentIndex(scales->count() - 1);
    }
    controls->addWidget(scales);
    auto* background = new QCheckBox(language.text(QStringLiteral("背景")), row);
    background->setObjectName(QStringLiteral("mirror-background-%1").arg(index));
    background->setChecked(state.mirrorBackgrounds[index]);
    controls->addWidget(background);
    auto* exporting = new QPushButton(language.text(QStringLiteral("导出镜像 %1").arg(index + 1)), row);
    exporting->setObjectName(QStringLiteral("mirror-export-%1").arg(index));
    controls->addWidget(exporting);
    controls->addStretch(1);
    column->addWidget(row);
    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new MirrorBoard(page.context().artwork(), state.mirrors[index],
                                      state.mirrorBackgrounds[index], QSizeF(boardWidth, 600 * scale),
                                      scroll));
    column->addWidget(scroll, 1);

    // The handlers hold a guarded pointer, so a click that arrives after the page is gone does
    // nothing.
    QPointer<EditorPageController> controller = page_;
    connect(scales, &QComboBox::currentIndexChanged, this, [controller, scales, index](int) {
        const double chosen = scales->currentData().toDouble();
        if (controller) controller->rebuild([&](EditorPageState& st) { setMirrorScale(st, index, chosen); });
    });
    connect(background, &QCheckBox::toggled, this, [controller, index](bool on) {
        if (controller) controller->rebuild([&](EditorPageState& st) { setMirrorBackground(st, index, on); });
    });
    connect(exporting, &QPushButton::clicked, this, [this, index] { exportMirror(index); });

    ClassicWindow::Options options;
    options.title = QStringLiteral("镜像 %1").arg(index + 1);
    options.width = size.width();
    options.height = size.height();
    options.content = body;
    options.dragKey = QStringLiteral("mirror-drag-%1").arg(index);
    options.frameKey = QStringLiteral("mirror-window-%1").arg(index);
    options.onMove = [this, controller, index](QPointF delta) {
        if (!controller) return;
        // A drag starts where the window is shown, which may be nearer than where the page keeps it.
        const QPointer<ClassicWindow>& shown = windows_[static_cast<size_t>(index)];
        controller->rebuild([&](EditorPageState& st) {
            // The offset turns the kept position into the shown one before the drag is added. Kept
            // at x 700 but shown at 500, a move of 10 gives an offset of -200 and a new position
            // of 510; without it the state would go to 710 and the window would not follow the
            // pointer.
            const QPointF offset = shown ? QPointF(shown->pos()) - st.mirrorPositions[index] : QPointF();
            dragMirror(st, index, delta + offset);
        });
    };
    options.onClose = [controller, index] {
        if (controller) controller->rebuild([&](EditorPageState& st) { closeMirror(st, index); });
    };
    // The body travels in the options, while the view becomes the window's parent.
    auto* window = new ClassicWindow(std::move(options), language, this);
    window->show();
    return window;
}

void MirrorWindowsView::exportMirror(int index) {
    if (!page_ || index >= page_->state().mirrors.size()) return;
    const EditorPageState& state = page_->state();
    QPointer<MirrorWindowsView> self(this);
    QPointer<QWidget> where = windows_[static_cast<size_t>(index)].data();
    // The lambda captures nothing and takes everything as parameters, because captures would live
    // in the local `run`, which is gone when this method returns, whereas parameters are kept in
    // the coroutine's own frame. The document and options are copies, so closing or changing the
    // mirror meanwhile does not alter the picture.
    auto run = [](QPointer<MirrorWindowsView> view, QPointer<QWidget> context, OriginalAssets* assets,
                  std::shared_ptr<FileBackups> backups, std::shared_ptr<ProjectFiles> files,
                  QPointer<AppLanguage> language, Formation document, double scale, bool background,
                  bool poker, int number) -> QCoro::Task<void> {
        (void)backups;  // kept alive for the files helper
        try {
            auto exporting =
                nuv::exportMirror(*assets, *files, std::move(document), scale, background, poker, number);
            co_await exporting;
        } catch (const std::exception& error) {
            // The program's own errors carry a message for the user; other exceptions offer only
            // what().
            const auto* known = dynamic_cast<const NuvError*>(&error);
            const QString text = known ? known->message() : QString::fromUtf8(error.what());
            // The message belongs to the window the export started from, or to the view if that
            // window was closed or rebuilt meanwhile. With the view gone the error is dropped.
            if (view && language) message(context ? context.data() : view.data(), *language, text);
        }
    };
    // The returned task is not kept: a QCoro task starts at once and runs on after its handle is
    // destroyed.
    run(self, where, &page_->context().artwork(), backups_, files_, &page_->context().language(),
        state.mirrors[index], state.mirrorScales[index], state.mirrorBackgrounds[index],
        state.mirrorPokerWidths[index], index);
}

// The language is not part of the signature, so refresh would keep the old windows. The texts are
// replaced in place instead, with the controls found by the object names that buildWindow gave
// them.
void MirrorWindowsView::retranslate() {
    if (!page_) return;
    const AppLanguage& language = page_->context().language();
    for (size_t i = 0; i < windows_.size(); ++i) {
        if (!windows_[i]) continue;
        const int index = static_cast<int>(i);
        if (auto* label = windows_[i]->findChild<QLabel*>(QStringLiteral("mirror-scale-label-%1").arg(index)))
            label->setText(language.text(QStringLiteral("比例 ")));
        if (auto* background = windows_[i]->findChild<QCheckBox*>(QStringLiteral("mirror-background-%1").arg(index)))
            background->setText(language.text(QStringLiteral("背景")));
        if (auto* exporting = windows_[i]->findChild<QPushButton*>(QStringLiteral("mirror-export-%1").arg(index)))
            exporting->setText(language.text(QStringLiteral("导出镜像 %1").arg(index + 1)));
    }
}

void MirrorWindowsView::updateMask() {
    QRegion region;
    for (const QPointer<ClassicWindow>& window : windows_) {
        if (window) region += window->geometry();
    }
    // An empty mask would show everything; a one-pixel-free region keeps the stage clickable.
    if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
    setMask(region);
}

}  // namespace nuv
