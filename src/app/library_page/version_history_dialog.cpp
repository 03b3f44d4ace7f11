/*
 * Lists an archive's versions and hands back the picked one as an index into the caller's vector.
 * chooseArchiveVersion makes the dialog, sizes it, opens it and waits for it to end. A click on an
 * option stores its index in chosen_ before accepting, and the waiting side reads it through
 * chosen(). An empty vector gives a dialog with just a note: scroll_ stays null and options_
 * empty, which the sizing and the key handling both allow for.
 */
#include "app/library_page/version_history_dialog.h"

#include "app/startup/prompts.h"
#include "editor/dialog_support.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"
#include "widgets/dialog_finished.h"
#include "widgets/screen_fit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace nuv {

namespace {

constexpr int kDialogWidth = 360;
// A long history scrolls inside a dialog of at most this height.
constexpr int kMaxDialogHeight = 600;
// Room kept for the window manager's frame above and below the dialog.
constexpr int kFrameAllowance = 48;
constexpr QRgb kText = 0xFF1B1C18;

// Appends seconds and milliseconds to what date() gives, padded with zeros to two and three
// digits: 7 s and 45 ms add ":07.045".
QString versionTime(const QDateTime& time) {
    return date(time) + QLatin1Char(':') +
           QStringLiteral("%1").arg(time.time().second(), 2, 10, QLatin1Char('0')) + QLatin1Char('.') +
           QStringLiteral("%1").arg(time.time().msec(), 3, 10, QLatin1Char('0'));
}

}  // namespace

VersionHistoryDialog::VersionHistoryDialog(const AppLanguage& language,
                                           const std::vector<ArchiveVersion>& versions, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("archive-versions-dialog"));
    const QString title = language.text(QStringLiteral("历史版本与回退"));
    styleEditorDialog(this, title);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    auto* titleRow = new QHBoxLayout();
    QLabel* heading = styledLabel(title, static_cast<int>(TextSize::Title), 600, kText, this);
    heading->setObjectName(QStringLiteral("archive-versions-title"));
    heading->setWordWrap(true);
    titleRow->addWidget(heading, 1);
    QPushButton* close =
        textButton(language.text(QStringLiteral("关闭")), QStringLiteral("archive-versions-close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    if (versions.empty()) {
        QLabel* empty = styledLabel(language.text(QStringLiteral("尚无更新历史")),
                                    static_cast<int>(TextSize::Body), 400, kNoteColour, this);
        empty->setObjectName(QStringLiteral("archive-versions-empty"));
        column->addWidget(empty);
        return;
    }

    auto* box = new ScrollingListBox(this);
    box->setObjectName(QStringLiteral("archive-versions-list"));
    scroll_ = box->scrollArea();
    auto* rows = new QWidget(scroll_);
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(6, 2, 10, 2);
    list->setSpacing(4);
    const int count = static_cast<int>(versions.size());
    for (int i = 0; i < count; ++i) {
        const ArchiveVersion& version = versions[static_cast<std::size_t>(i)];
        // The number counts down while i counts up: with 3 versions, row 0 reads 3 and row 2 reads
        // 1. The number and the version's name are joined in before text() sees the string, so the
        // translation has to cope with them inside it.
        const QString first = language.text(QStringLiteral("回退到第 ") + QString::number(count - i) +
                                            QStringLiteral(" 版 · ") + version.name());
        auto* option = new QPushButton(first + QLatin1Char('\n') + versionTime(version.createdAt()), rows);
        option->setObjectName(QStringLiteral("archive-version-") + version.id());
        option->setFont(themeFont(option->font(), TextSize::Body));
        // Push buttons in a QDialog are auto-default unless told otherwise, which would let the
        // dialog itself click one on Return. Return on a focused option is left to eventFilter
        // instead.
        option->setAutoDefault(false);
        option->setCursor(Qt::PointingHandCursor);
        option->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; border: 1px solid "
                           "transparent; border-radius: 6px;"
                           " background: transparent; color: #1B1C18; }"
                           "QPushButton:hover { background: rgba(69, 107, 78, 20); }"
                           "QPushButton:focus { background: #D7E4CC; border-color: #456B4E; }"
                           "QPushButton:pressed { background: rgba(69, 107, 78, 46); }"));
        option->installEventFilter(this);
        // The index is captured by value and stored before accept(), since the result is read once
        // the dialog has been accepted. It means something only for a vector in the same order as
        // `versions`.
        connect(option, &QPushButton::clicked, this, [this, i] {
            chosen_ = static_cast<std::size_t>(i);
            accept();
        });
        list->addWidget(option);
        options_.append(option);
    }
    // Takes up spare height, so that a few options stay together at the top instead of spreading
    // out.
    list->addStretch(1);
    scroll_->setWidget(rows);
    column->addWidget(box, 1);
}

void VersionHistoryDialog::fitToScreen() {
    QWidget* anchor = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QPoint centre = anchor != nullptr ? anchor->geometry().center() : QPoint();
    const QRect screen = availableScreenGeometry(centre, anchor != nullptr ? anchor : this);
    int wanted = sizeHint().height();
    // A scroll area's own size hint is bounded and does not follow long content, so its share is
    // swapped for the full height of the rows. With a dialog hint of 300, an area hint of 200 and
    // rows of 700, `wanted` becomes 800.
    if (scroll_ != nullptr && scroll_->widget() != nullptr)
        wanted += scroll_->widget()->sizeHint().height() - scroll_->sizeHint().height();
    // A screen 500 high gives 500 - 48 = 452; one 1080 high gives the cap of 600. The floor of 120
    // keeps a tiny screen from yielding a negative height, and an empty screen rectangle leaves
    // just the cap.
    const int limit = std::min(kMaxDialogHeight,
                               screen.isEmpty() ? wanted : std::max(120, screen.height() - kFrameAllowance));
    const int width = screen.isEmpty() ? kDialogWidth : std::min(kDialogWidth, screen.width());
    resize(width, std::min(wanted, limit));
    QRect box(QPoint(0, 0), size());
    box.moveCenter(anchor != nullptr ? centre : screen.center());
    // The window manager's title bar stands above the dialog: keep room for it at the top.
    const QRect space = screen.isEmpty() ? screen : screen.adjusted(0, kFrameAllowance / 2, 0, 0);
    move(fitRect(box, space).topLeft());
}

// Sees the options' events before the buttons do. Anything not in options_ gets index -1 and goes
// to the base class, as do keys not handled here, so Space still reaches the button's own
// handling.
bool VersionHistoryDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* option = qobject_cast<QWidget*>(watched);
    const int index = option != nullptr ? static_cast<int>(options_.indexOf(option)) : -1;
    if (index >= 0 && event->type() == QEvent::FocusIn && scroll_ != nullptr) {
        scroll_->ensureWidgetVisible(option, 0, 4);
    } else if (index >= 0 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        int next = -1;
        // Movement stops at the ends instead of wrapping: with 5 options, Down on index 4 stays at
        // 4 and Up on index 0 stays at 0. For other keys `next` remains -1.
        if (key == Qt::Key_Down) next = std::min(index + 1, static_cast<int>(options_.size()) - 1);
        if (key == Qt::Key_Up) next = std::max(index - 1, 0);
        if (key == Qt::Key_Home) next = 0;
        if (key == Qt::Key_End) next = static_cast<int>(options_.size()) - 1;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The cast holds because options_ receives QPushButton objects only. click() runs the
            // same handler as the mouse, so the index is stored and the dialog accepted.
            static_cast<QPushButton*>(option)->click();
            return true;
        }
        if (next >= 0) {
            options_[next]->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Takes `versions` by value so that the coroutine owns its list. A QCoro task starts when called,
// so the dialog is already open when the caller gets the task back.
QCoro::Task<std::optional<std::size_t>> chooseArchiveVersion(QWidget* context, const AppLanguage& language,
                                                             std::vector<ArchiveVersion> versions) {
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog = new VersionHistoryDialog(language, versions, parent);
    dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->fitToScreen();
    dialog->open();
    auto waiting = acceptedValue(dialog, [](VersionHistoryDialog& shown) { return shown.chosen(); });
    co_return co_await waiting;
}

}  // namespace nuv
