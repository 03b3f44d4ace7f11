/*
 * Builds a fixed-size framed window with a title bar, a close button and an optional content
 * widget below. It neither moves nor closes itself: drag distances and close clicks go to the
 * callbacks given in the options, and the owner acts on them. Title texts are kept in their source
 * language and looked up again whenever the locale changes.
 */
#include "editor/classic_window.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "editor/glyph_button.h"
#include "platform/app_language.h"

namespace nuv {

namespace {

const QColor kFrame(0xFFC4D5E3);
const QColor kBorder(0xFF34495D);
const QColor kTitleBar(0xFFB6C8D9);

// The title bar's drag area. It takes every press at once (so no gesture below it gets the
// drag) and reports pointer movement only while exactly the primary button is held.
class DragArea : public QWidget {
  public:
    DragArea(std::function<void(QPointF)> onMove, QWidget* parent)
        : QWidget(parent), onMove_(std::move(onMove)) {
        setCursor(Qt::SizeAllCursor);
        setAttribute(Qt::WA_StyledBackground, false);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        last_ = event->globalPosition();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Global coordinates, because the window may move under the pointer during the drag and
        // local ones would shift along with it. A press at (100, 50) followed by a move to (103,
        // 54) reports (3, 4).
        const QPointF now = event->globalPosition();
        const QPointF delta = now - last_;
        // Updated even when nothing is reported, so movement made with a second button held is
        // dropped instead of arriving later as one jump.
        last_ = now;
        event->accept();
        if (event->buttons() == Qt::LeftButton && onMove_) onMove_(delta);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        last_ = event->globalPosition();
        event->accept();
    }

  private:
    std::function<void(QPointF)> onMove_;
    QPointF last_;
};

}  // namespace

ClassicWindow::ClassicWindow(Options options, AppLanguage& language, QWidget* parent)
    : QWidget(parent), title_(std::move(options.title)), language_(&language), content_(options.content) {
    setObjectName(options.frameKey);
    setFixedSize(static_cast<int>(std::lround(options.width)), static_cast<int>(std::lround(options.height)));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);  // elevation 8
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);  // inside the 1-pixel border
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(kTitleHeight);
    // A plain child widget does not paint its palette's window colour unless this is set.
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, kTitleBar);
    bar->setPalette(barPalette);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);

    auto* drag = new DragArea(std::move(options.onMove), bar);
    drag->setObjectName(options.dragKey);
    auto* dragLayout = new QHBoxLayout(drag);
    dragLayout->setContentsMargins(8, 0, 4, 0);
    titleLabel_ = new QLabel(drag);
    QFont titleFont = titleLabel_->font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::Bold);
    titleLabel_->setFont(titleFont);
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Lets presses on the title text fall through to the drag area beneath.
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragLayout->addWidget(titleLabel_);

    close_ = new GlyphButton(GlyphButton::Glyph::Cross, 16, bar);
    close_->setFixedSize(kCloseWidth, kTitleHeight);
    connect(close_, &QAbstractButton::clicked, this, [onClose = std::move(options.onClose)] {
        if (onClose) onClose();
    });

    // The drag area takes all the width that the fixed-size close button leaves.
    barLayout->addWidget(drag, 1);
    barLayout->addWidget(close_);
    column->addWidget(bar);
    if (content_) {
        // Makes this window the parent, so the content is destroyed along with it.
        content_->setParent(this);
        column->addWidget(content_, 1);
    } else {
        // Without content, the stretch fills the remaining height and keeps the bar at the top.
        column->addStretch(1);
    }
    connect(&language, &AppLanguage::localeChanged, this, &ClassicWindow::retranslate);
    retranslate();
}

void ClassicWindow::retranslate() {
    const auto text = [this](const QString& source) { return language_ ? language_->text(source) : source; };
    titleLabel_->setText(text(title_));
    // Prefix and title are looked up as one joined string, so a translation has to exist for the
    // whole text, not for the two parts.
    close_->setToolTip(text(QStringLiteral("关闭") + title_));
}

void ClassicWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kFrame);
    painter.setPen(QPen(kBorder, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards centres the 1-pixel pen on the outermost pixels: at width 200 the lines
    // run at x = 0.5 and 199.5, covering columns 0 and 199.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace nuv
