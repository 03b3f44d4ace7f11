/*
 * Wraps a widget subtree and keeps its locale and texts in step with the engine's language.
 * settlePosition decides whether this scope is the outermost one and thereby owns the signal
 * connection and the timer; it runs again on reparenting, on show, and at the start of each
 * notification and poll, since an ancestor can change unnoticed. The timer drives loads until the
 * language is confirmed and resolved, and changes come back through localeChanged.
 */
#include "platform/language_scope.h"

#include "platform/app_language.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDebug>
#include <QEvent>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace nuv {

namespace {

// Anything other than "en", an empty text included, gives the Chinese locale.
QLocale localeFor(const QString& language) {
    return language == QLatin1String("en") ? QLocale(QLocale::English, QLocale::UnitedStates)
                                           : QLocale(QLocale::Chinese, QLocale::China);
}

// Started without being awaited, so it must catch errors itself; otherwise nobody would see them.
// It holds no pointer to the scope.
QCoro::Task<void> pollLanguage(QPointer<AppLanguage> language) {
    if (!language) co_return;
    try {
        auto loading = language->load();
        co_await loading;
    } catch (const std::exception& error) {
        qWarning() << "language: load failed:" << error.what();
    }
}

}  // namespace

PollTimer::~PollTimer() = default;

QtPollTimer::QtPollTimer() : timer_(std::make_unique<QTimer>()) {}
QtPollTimer::~QtPollTimer() = default;

void QtPollTimer::start(std::chrono::milliseconds interval, std::function<void()> onTimeout) {
    // Drops the earlier callback, else a second start would fire both on each tick.
    timer_->disconnect();
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), std::move(onTimeout));
    timer_->start(interval);
}

void QtPollTimer::stop() {
    timer_->stop();
}
bool QtPollTimer::isActive() const {
    return timer_->isActive();
}

LanguageScope::LanguageScope(AppLanguage& language, const Builder& builder, QWidget* parent,
                             std::unique_ptr<PollTimer> timer)
    : QWidget(parent),
      language_(&language),
      timer_(timer ? std::move(timer) : std::make_unique<QtPollTimer>()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Runs before the builder, so in an outermost scope the content is built when the locale is
    // already set.
    settlePosition();
    if (builder) {
        content_ = builder();
        if (content_) layout->addWidget(content_);
    }
}

LanguageScope::~LanguageScope() {
    timer_->stop();
    disconnect(localeConnection_);
}

bool LanguageScope::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) settlePosition();
    return handled;
}

void LanguageScope::settlePosition() {
    bool nested = false;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (qobject_cast<LanguageScope*>(ancestor)) {
            nested = true;
            break;
        }
    }
    // outermost_ starts false, so a scope created inside another returns here without connecting
    // or polling; a repeated call with nothing changed does not connect twice.
    if (outermost_ == !nested) return;
    outermost_ = !nested;
    if (!outermost_ || !language_) {
        disconnect(localeConnection_);
        timer_->stop();
        return;
    }
    localeConnection_ =
        connect(language_.data(), &AppLanguage::localeChanged, this, &LanguageScope::onLocaleChanged);
    applyLocale();
    if (!(language_->isHostConfirmed() && language_->isResolved()))
        timer_->start(kPollInterval, [this] { poll(); });
}

void LanguageScope::applyLocale() {
    if (language_) setLocale(localeFor(language_->locale()));
}

void LanguageScope::onLocaleChanged(const QString& locale) {
    settlePosition();  // an ancestor may have become a scope since
    if (!outermost_) return;
    applyLocale();
    // QWidget passes LanguageChange on to every child, so this reaches the whole subtree,
    // windows opened with a parent in it included.
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers at once, so the subtree has handled the change by the time
    // languageChanged is emitted.
    QCoreApplication::sendEvent(this, &change);
    emit languageChanged(locale);
}

void LanguageScope::poll() {
    settlePosition();
    if (!outermost_ || !language_) return;
    if (language_->isHostConfirmed() && language_->isResolved()) {
        timer_->stop();
        return;
    }
    pollLanguage(language_);
}

}  // namespace nuv
