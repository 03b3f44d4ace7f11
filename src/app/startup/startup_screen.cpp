/*
 * Shows a start-up face while the window's real root is prepared asynchronously, then hands that
 * root over. An attempt goes from start() to run(), which ends in finish() or, on an exception, in
 * fail() with its retry button; a root that can tell when it is finished passes through reveal()
 * first. Every attempt has its own number in `generation_`, and a result that carries an older
 * number is not shown. The coroutines can outlive the screen, so they hold it by a guarded pointer
 * and test that after waiting.
 */
#include "app/startup/startup_screen.h"

#include "app/engine_context.h"
#include "app/startup/loaders.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace nuv {
namespace {

// The logo at `size` x `size` with rounded corners, or a null pixmap when the file is missing.
QPixmap roundedLogo(const QString& file, int size, int radius) {
    const QPixmap source(file);
    if (source.isNull()) return QPixmap();
    const qreal ratio = 2.0;  // drawn at twice the size so it stays sharp on dense screens
    QPixmap rounded(QSize(size, size) * ratio);
    // Set before the painter is made, so that drawing below is in logical units: size 96 gives a
    // pixmap of 192 x 192 pixels on which 0 to 96 covers everything.
    rounded.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, which would show in the corners that the clip leaves
    // out.
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(QRectF(0, 0, size, size), source, QRectF(source.rect()));
    return rounded;
}

constexpr QRgb kPageColour = 0xFFF3F6EB;
constexpr QRgb kTextColour = 0xFF304B32;
constexpr const char* kLogoAsset = "assets/branding/app-logo.png";
constexpr int kSpinnerTickMs = 16;

}  // namespace

ProgressSpinner::ProgressSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(24, 24);
    setObjectName(QStringLiteral("startup-progress"));
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen is 2 wide and reaches 1 beyond the arc's line, so the inset keeps the stroke inside
    // the widget: 24 x 24 leaves a box of 20 x 20.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise. The minus therefore makes the
    // spinner turn clockwise, and 270 * 16 is three quarters of a circle.
    painter.drawArc(box, -angle_ * 16, 270 * 16);
}

void ProgressSpinner::timerEvent(QTimerEvent*) {
    // 360 / 8 = 45 ticks of 16 ms make one turn in about 0.7 seconds.
    angle_ = (angle_ + 8) % 360;
    update();
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    // 0 stands for no timer. The test keeps a running timer from being replaced, as its id would
    // be lost and hideEvent() could not stop it.
    if (!timer_) timer_ = startTimer(kSpinnerTickMs);
    QWidget::showEvent(event);
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    // The timer runs only while the spinner shows, so it also stops when fail() turns to the page
    // with the retry button.
    if (timer_) killTimer(timer_);
    timer_ = 0;
    QWidget::hideEvent(event);
}

StartupScreen::StartupScreen(EngineContext& context, QString startupText, Prepare prepare, ShowRoot showRoot,
                             QWidget* parent)
    : QWidget(parent),
      context_(&context),
      startupText_(std::move(startupText)),
      prepare_(std::move(prepare)),
      showRoot_(std::move(showRoot)) {
    setObjectName(QStringLiteral("startup-screen"));
    if (!showRoot_) {
        // The default way of showing a root holds the context weakly; when the context or its view
        // is gone, the root is deleted, since it has been handed over for good.
        QPointer<EngineContext> owner = context_;
        showRoot_ = [owner](QWidget* root) {
            if (owner && owner->view())
                owner->view()->setContent(root);
            else
                delete root;
        };
    }
    // Every layer is laid out at the screen's size, so a root finishing beneath the face is
    // already in its final shape when it is revealed.
    layers_ = new QStackedLayout(this);
    layers_->setStackingMode(QStackedLayout::StackAll);
    face_ = new QWidget(this);
    face_->setObjectName(QStringLiteral("startup-face"));
    layers_->addWidget(face_);
    auto* column = new QVBoxLayout(face_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);

    logo_ = new QLabel(face_);
    logo_->setObjectName(QStringLiteral("startup-logo"));
    logo_->setAlignment(Qt::AlignCenter);
    const QPixmap logo = roundedLogo(context.assetPath(QString::fromLatin1(kLogoAsset)), 96, 24);
    if (!logo.isNull()) {
        logo_->setPixmap(logo);
        logo_->setFixedHeight(96);
        column->addWidget(logo_);
        column->addSpacing(18);
    } else {
        logo_->hide();
    }

    text_ = new QLabel(face_);
    text_->setObjectName(QStringLiteral("startup-text"));
    text_->setAlignment(Qt::AlignCenter);
    QPalette textPalette = text_->palette();
    textPalette.setColor(QPalette::WindowText, QColor::fromRgb(kTextColour));
    text_->setPalette(textPalette);
    column->addWidget(text_);
    column->addSpacing(18);

    below_ = new QStackedWidget(face_);
    spinner_ = new ProgressSpinner();
    auto* spinnerBox = new QWidget();
    auto* spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignHCenter | Qt::AlignTop);
    retry_ = new QPushButton();
    retry_->setObjectName(QStringLiteral("startup-retry"));
    retry_->setFlat(false);
    auto* retryBox = new QWidget();
    auto* retryLayout = new QHBoxLayout(retryBox);
    retryLayout->setContentsMargins(0, 0, 0, 0);
    retryLayout->addWidget(retry_, 0, Qt::AlignHCenter | Qt::AlignTop);
    // The order fixes the page numbers: start() selects 0 for the spinner, fail() selects 1 for
    // the retry button. Both share one fixed height, so the switch does not move the text above.
    below_->addWidget(spinnerBox);
    below_->addWidget(retryBox);
    below_->setFixedHeight(40);
    column->addWidget(below_);
    column->addStretch(1);

    const ColorScheme scheme = ColorScheme::fromSeed(kThemeSeedColor);
    AppThemeOptions options;
    options.colorScheme = scheme;
    options.pageBackground = QColor::fromRgb(kPageColour);
    // On the face only: a root finishing beneath it keeps its own look.
    applyAppTheme(face_, buildAppTheme(options));
    // An outlined button, as the design system draws one.
    retry_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                       " border-radius: 16px; padding: 6px 24px; min-height: 20px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:pressed { background: %4; }")
            .arg(scheme.primary.name(), scheme.outline.name(), scheme.surfaceContainer.name(),
                 scheme.primaryContainer.name()));
    connect(retry_, &QPushButton::clicked, this, &StartupScreen::start);
    retranslate();
    // Comes last, because start() uses the widgets made above. Its first stateChanged() is emitted
    // inside the constructor, before anyone outside can have connected to it.
    start();
}

// Begins an attempt, the first one or a retry. Raising the number first makes whatever an earlier
// attempt still delivers out of date.
void StartupScreen::start() {
    ++generation_;
    preparing_ = true;
    failed_ = false;
    below_->setCurrentIndex(0);
    retranslate();
    emit stateChanged();
    // Returns at the coroutine's first suspension, before any preparation has begun; the frame
    // runs on without its task handle.
    QCoro::Task<void> detached = run(QPointer<StartupScreen>(this), generation_);
}

QCoro::Task<void> StartupScreen::run(QPointer<StartupScreen> self, int generation) {
    co_await NextTurn{};
    if (!self || self->generation_ != generation) co_return;
    // A copy in this frame, so that the function and what it captures live until its task ends,
    // even if the screen is deleted meanwhile.
    const Prepare prepare = self->prepare_;
    QWidget* root = nullptr;
    try {
        // Named first: g++ 12 may destroy a task temporary inside co_await twice.
        QCoro::Task<QWidget*> preparing = prepare();
        root = co_await std::move(preparing);
    } catch (const std::exception& error) {
        qDebug().noquote() << "start-up failed:" << error.what();
        if (self) self->fail(generation);
        co_return;
    } catch (...) {
        qDebug().noquote() << "start-up failed";
        if (self) self->fail(generation);
        co_return;
    }
    // With the screen gone nobody would take the new root, so it is deleted here.
    if (!self) {
        delete root;
        co_return;
    }
    self->finish(generation, root);
}

void StartupScreen::finish(int generation, QWidget* root) {
    if (generation != generation_) {
        delete root;
        return;
    }
    // The root itself or the part of it that knows (a language scope wraps the surface's root).
    StartupRoot* finishing = dynamic_cast<StartupRoot*>(root);
    if (!finishing && root) {
        // Searches all descendants, not just direct children, and takes the first match.
        for (QWidget* part : root->findChildren<QWidget*>()) {
            if ((finishing = dynamic_cast<StartupRoot*>(part))) break;
        }
    }
    if (finishing) {
        // Beneath the face, at full size and shown, so that it lays itself out and paints.
        layers_->addWidget(root);
        layers_->setCurrentWidget(face_);
        // `preparing_` stays true and no signal is sent until reveal() has waited for the root.
        QCoro::Task<void> revealing = reveal(QPointer<StartupScreen>(this), generation, root, finishing);
        return;
    }
    // A null root ends the preparation but leaves the face where it is. The state is settled
    // before showRoot_ runs, as that may bring this screen to its end.
    preparing_ = false;
    emit stateChanged();
    if (root) showRoot_(root);  // usually deletes this screen later
}

// The root sits in this screen's layout and is deleted with it, hence the guarded pointer.
// `finishing` points into the same root and is used only before the wait.
QCoro::Task<void> StartupScreen::reveal(QPointer<StartupScreen> self, int generation, QPointer<QWidget> root,
                                        StartupRoot* finishing) {
    try {
        QCoro::Task<void> finished = finishing->untilFinished();
        co_await finished;
    } catch (const std::exception& error) {
        // A root that cannot tell is shown as it is.
        qDebug().noquote() << "start-up: the root did not finish:" << error.what();
    }
    if (!self || !root || generation != self->generation_) co_return;
    // Leaves the layout but keeps its parent, so the root still belongs to this screen until
    // showRoot_ places it elsewhere.
    self->layers_->removeWidget(root);
    self->preparing_ = false;
    emit self->stateChanged();
    self->showRoot_(root);
}

void StartupScreen::fail(int generation) {
    if (generation != generation_) return;
    preparing_ = false;
    // Set before retranslate(), which picks the failure text by this flag.
    failed_ = true;
    below_->setCurrentIndex(1);
    retranslate();
    emit stateChanged();
}

void StartupScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void StartupScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The theme is applied to the face alone, so the screen paints its own background.
    painter.fillRect(rect(), QColor::fromRgb(kPageColour));
}

// Texts are looked up anew from their source strings, so this serves both a language change and a
// change of `failed_`. Once the context is gone, the last texts stay.
void StartupScreen::retranslate() {
    if (!context_) return;
    const AppLanguage& language = context_->language();
    text_->setText(language.text(failed_ ? QStringLiteral("暂时无法打开，请重试") : startupText_));
    retry_->setText(language.text(QStringLiteral("重试")));
}

}  // namespace nuv
