/*
 * Shows the open tabs as a row of widgets and turns clicks on them into controller operations. The
 * constructor builds the parts that stay, and rebuild fills in the tabs from the controller's
 * current sessions. When the controller changes, refreshEnabled acts at once and a rebuild is
 * queued. The tab widgets copy what they show from the session when they are made, so a new name,
 * lock or save state appears through a rebuild and not by repainting. Clicks pass through run and
 * runGuarded, which let the operation go on by itself and turn an error into a toast.
 */
#include "editor/editor_tab_strip.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <cstdlib>

#include "domain/errors.h"
#include "editor/glyph_button.h"
#include "platform/app_language.h"
#include "widgets/message_toast.h"

namespace nuv {

namespace {

const QColor kActiveTab(0xFFFAFBF7);
const QColor kInactiveTab(0xFFE0E5DA);
const QColor kSavingDot(0xFF688258);
const QColor kFailedDot(0xFFB3261E);
const QColor kInk(0xFF25313B);

// One tab's background: rounded top corners, lighter when active.
class TabChip : public QWidget {
  public:
    TabChip(bool active, QWidget* parent) : QWidget(parent), active_(active) {
        // Two pixels less than the strip, to match the 2 px top margin of the row layout: 28 - 2 =
        // 26, and 26 + 2 fills the strip's height again.
        setFixedSize(EditorTabStrip::kTabWidth, EditorTabStrip::kHeight - 2);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        const double radius = 7;
        QPainterPath path;
        // The outline runs from the bottom left round to the bottom right. Each quadTo bends
        // around the corner point itself, and the bottom corners stay square. QRectF's right and
        // bottom are the true edges, 166 and 26 here, where QRect's would be one less.
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + radius);
        path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
        path.lineTo(r.right() - radius, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        painter.fillPath(path, active_ ? kActiveTab : kInactiveTab);
    }

  private:
    bool active_;
};

// The clickable part of a tab: lock, save dot and the name cut with an ellipsis. The dynamic
// properties "locked" and "dot" ("", "green" or "red") tell what it shows.
class TabMainArea : public QAbstractButton {
  public:
    TabMainArea(const EditorSession& session, bool active, QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // A plain button has a fixed height from its size hint, which is empty here: the area
        // fills its tab instead.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setText(session.name());
        setProperty("locked", session.readOnly());
        const QString status = session.status();
        // A dot appears while a save runs or after one failed. Its colour follows saveError and
        // not the status, so a session that is saving again but still carries an error shows red.
        const bool showsDot =
            status == QString::fromUtf16(kSessionSaving) || status == QString::fromUtf16(kSessionSaveFailed);
        setProperty("dot", showsDot ? QString::fromLatin1(session.saveError() ? "red" : "green") : QString());
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(active ? QFont::DemiBold : QFont::Normal);
        setFont(f);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // x is where the next part starts: 8, plus 16 after a lock and 9 after a dot. The area is
        // 166 - 24 - 2 = 140 px wide beside the close button, so a bare name gets 130 px and a
        // name behind both marks 105.
        double x = 8;
        const double mid = height() / 2.0;
        painter.setPen(QPen(kInk, 1.2));
        if (property("locked").toBool()) {
            // A padlock 12 px high: shackle over a body.
            painter.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree from three o'clock, counterclockwise,
            // so this is the upper half of the circle. It ends at mid - 2.5, where the two
            // straight sides begin.
            painter.drawArc(QRectF(x + 2.5, mid - 6, 7, 7), 0, 180 * 16);
            painter.drawLine(QPointF(x + 2.5, mid - 2.5), QPointF(x + 2.5, mid - 1));
            painter.drawLine(QPointF(x + 9.5, mid - 2.5), QPointF(x + 9.5, mid - 1));
            painter.setBrush(kInk);
            painter.drawRoundedRect(QRectF(x + 1, mid - 1, 10, 7), 1.5, 1.5);
            x += 16;
        }
        const QString dot = property("dot").toString();
        if (!dot.isEmpty()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot == QLatin1String("red") ? kFailedDot : kSavingDot);
            painter.drawEllipse(QRectF(x, mid - 2.5, 5, 5));
            x += 9;
        }
        painter.setPen(isEnabled() ? kInk : QColor(0x9025313B));
        painter.setFont(font());
        const QRectF textRect(x, 0, width() - x - 2, height());
        const QString elided =
            fontMetrics().elidedText(text(), Qt::ElideRight, static_cast<int>(textRect.width()));
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, elided);
    }
};

// A small spinning arc shown while an operation runs.
class BusySpinner : public QWidget {
  public:
    explicit BusySpinner(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("editor-tabs-progress"));
        setFixedSize(14, 14);
        // Twelve steps of 30 degrees make a turn, about 0.72 seconds.
        timer_.setInterval(60);
        connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

  protected:
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kSavingDot, 2, Qt::SolidLine, Qt::RoundCap));
        // The negative start angle turns the arc clockwise, as Qt's positive angles run the other
        // way. The inset of 2 px keeps the 2 px pen inside the widget.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
    }

  private:
    QTimer timer_;
    int angle_ = 0;
};

// The tabs scroll sideways; a plain wheel turn scrolls them too, as there is nothing to scroll
// up or down.
class SidewaysScrollArea : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

  protected:
    void wheelEvent(QWheelEvent* event) override {
        const QPoint delta = event->angleDelta();
        const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        // A usual wheel notch is a delta of 120 and moves the tabs by 60 px; turning up moves
        // towards the first tab. The scroll bar keeps the value within its range.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
        event->accept();
    }
};

}  // namespace

EditorTabStrip::EditorTabStrip(EditorTabsPtr controller, AppLanguage& language, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), language_(&language) {
    setObjectName(QStringLiteral("editor-tabs-strip"));
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(2);

    back_ = new GlyphButton(GlyphButton::Glyph::Back, 14, this);
    back_->setObjectName(QStringLiteral("editor-go-back"));
    forward_ = new GlyphButton(GlyphButton::Glyph::Forward, 14, this);
    forward_->setObjectName(QStringLiteral("editor-go-forward"));
    plus_ = new GlyphButton(GlyphButton::Glyph::Plus, 14, this);
    plus_->setObjectName(QStringLiteral("editor-new-tab"));
    spinner_ = new BusySpinner(this);

    scroll_ = new SidewaysScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row grows to the width of the view, where the stretch pushes the tabs to the left;
    // fixed-size tabs that need more room make it wider than the view, and it scrolls.
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    row_ = new QWidget(scroll_);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 2, 0, 0);
    rowLayout_->setSpacing(2);
    // This stretch stays the last item for good; rebuild counts on it when it clears and refills
    // the row.
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    // The scroll area makes its widget fill its background; the tabs lie on the strip's own
    // background instead. (A translucent attribute here would leave the row claiming to be opaque
    // while painting nothing, so whatever was drawn there before stayed on screen.)
    row_->setAutoFillBackground(false);

    layout->addWidget(back_);
    layout->addWidget(forward_);
    layout->addWidget(scroll_, 1);
    layout->addWidget(plus_);
    layout->addWidget(spinner_);

    connect(back_, &QAbstractButton::clicked, this,
            [this] { run([c = controller_] { return c->goBack(); }); });
    connect(forward_, &QAbstractButton::clicked, this,
            [this] { run([c = controller_] { return c->goForward(); }); });
    connect(plus_, &QAbstractButton::clicked, this,
            [this] { run([c = controller_] { return c->newBlank(); }); });
    // Enabling and disabling can't wait for the queued rebuild: until that runs the old buttons
    // are still there and could take another click.
    connect(controller_.get(), &EditorTabsController::changed, this, [this] {
        refreshEnabled();
        scheduleRebuild();
    });
    connect(&language, &AppLanguage::localeChanged, this, &EditorTabStrip::scheduleRebuild);
    rebuild();
}

EditorTabStrip::~EditorTabStrip() = default;

// Changes that arrive before the event loop gets to the rebuild share one, so a job that notifies
// at its start and its end may cost a single rebuild.
void EditorTabStrip::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QMetaObject::invokeMethod(this, &EditorTabStrip::rebuild, Qt::QueuedConnection);
}

void EditorTabStrip::refreshEnabled() {
    const bool busy = controller_->busy();
    back_->setEnabled(!busy && controller_->historyIndex() > 0);
    forward_->setEnabled(!busy && controller_->canGoForward());
    plus_->setEnabled(!busy);
    spinner_->setVisible(busy);
    for (QAbstractButton* button : row_->findChildren<QAbstractButton*>()) button->setEnabled(!busy);
}

void EditorTabStrip::rebuild() {
    // Cleared first, so a change during the rebuild queues another one.
    rebuildPending_ = false;
    const auto text = [this](const QString& source) { return language_ ? language_->text(source) : source; };
    back_->setToolTip(text(QStringLiteral("后退")));
    forward_->setToolTip(text(QStringLiteral("前进")));
    plus_->setToolTip(text(QStringLiteral("新建标签页")));

    // Stops at one item, the stretch. takeAt hands the item over, and an item doesn't own its
    // widget, so both are deleted.
    while (rowLayout_->count() > 1) {
        QLayoutItem* item = rowLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    const bool busy = controller_->busy();
    const std::vector<EditorSessionPtr> sessions = controller_->sessions();
    QWidget* activeTab = nullptr;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        QWidget* chip = makeTab(sessions[i], static_cast<int>(i), busy);
        if (static_cast<int>(i) == controller_->active()) activeTab = chip;
        rowLayout_->insertWidget(static_cast<int>(i), chip);
    }
    if (activeTab) scroll_->ensureWidgetVisible(activeTab, 0, 0);
    refreshEnabled();
}

QWidget* EditorTabStrip::makeTab(const EditorSessionPtr& session, int index, bool busy) {
    const auto text = [this](const QString& source) { return language_ ? language_->text(source) : source; };
    const bool active = index == controller_->active();
    auto* chip = new TabChip(active, row_);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(0, 0, 2, 0);
    layout->setSpacing(0);

    auto* main = new TabMainArea(*session, active, chip);
    main->setObjectName(QStringLiteral("editor-tab-") + session->id());
    main->setToolTip(session->name() + QStringLiteral(" · ") +
                     text(session->readOnly() ? QStringLiteral("只读预览") : session->status()));
    main->setEnabled(!busy);
    // The index is the tab's place at this rebuild. activate turns it into a session before it
    // queues the job, so tabs that shift while the job waits do not redirect it; close does the
    // same.
    connect(main, &QAbstractButton::clicked, this,
            [this, index] { run([c = controller_, index] { return c->activate(index); }); });

    auto* close = new GlyphButton(GlyphButton::Glyph::Cross, 13, chip);
    close->setObjectName(QStringLiteral("editor-close-tab-") + session->id());
    close->setFixedSize(24, 24);
    close->setToolTip(text(QStringLiteral("关闭“") + session->name() + QStringLiteral("”")));
    close->setEnabled(!busy);
    connect(close, &QAbstractButton::clicked, this,
            [this, index] { run([c = controller_, index] { return c->close(index); }); });

    layout->addWidget(main, 1);
    layout->addWidget(close, 0, Qt::AlignVCenter);
    return chip;
}

// action is called here and returns a task made by the controller; it is no coroutine itself, so
// its captures may go when run returns.
void EditorTabStrip::run(std::function<QCoro::Task<void>()> action) {
    // Runs on by itself; a failure ends as a message, never as an error leaving the click.
    QCoro::Task<void> detached = runGuarded(QPointer<EditorTabStrip>(this), language_, action());
}

// Static, with its parameters copied into the coroutine frame: the strip or the language may be
// destroyed while the action runs, and the two QPointers then read as null.
QCoro::Task<void> EditorTabStrip::runGuarded(QPointer<EditorTabStrip> strip, QPointer<AppLanguage> language,
                                             QCoro::Task<void> action) {
    QString failure;
    try {
        co_await action;
        co_return;
    } catch (const NuvError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // With the strip gone or hidden there is nowhere to show the message, and it is dropped.
    if (!strip || !strip->isVisible()) co_return;
    showMessageToast(strip, language ? language->text(failure) : failure);
}

}  // namespace nuv
