#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace nuv {

class AppLanguage;

// A repeating timer that LanguageScope polls with; injectable so that tests tick it by hand.
class PollTimer {
  public:
    virtual ~PollTimer();
    virtual void start(std::chrono::milliseconds interval, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// PollTimer on a QTimer (the default).
class QtPollTimer final : public PollTimer {
  public:
    QtPollTimer();
    ~QtPollTimer() override;
    void start(std::chrono::milliseconds interval, std::function<void()> onTimeout) override;
    void stop() override;
    bool isActive() const override;

  private:
    std::unique_ptr<QTimer> timer_;
};

// Holds the widget that `builder` makes and keeps it in the engine's language. The outermost scope
// (no LanguageScope among its ancestors) follows AppLanguage::localeChanged: it sets its locale
// (inherited by the content) and sends QEvent::LanguageChange through its own subtree only, so
// every widget below retranslates its texts in changeEvent through the same AppLanguage; other
// engines' widgets are not touched. Until the host has confirmed a language it also calls
// AppLanguage::load every 2 seconds, so the engine follows a file another engine wrote. A nested
// scope does neither. The content is built once and keeps its state across language changes.
class LanguageScope : public QWidget {
    Q_OBJECT

  public:
    using Builder = std::function<QWidget*()>;
    static constexpr std::chrono::milliseconds kPollInterval{2000};

    // `timer` null: a QtPollTimer.
    LanguageScope(AppLanguage& language, const Builder& builder, QWidget* parent = nullptr,
                  std::unique_ptr<PollTimer> timer = nullptr);
    ~LanguageScope() override;

    QWidget* content() const { return content_; }
    bool isOutermost() const { return outermost_; }
    bool isPolling() const { return timer_->isActive(); }

  signals:
    // After the subtree was told of a new language (outermost scope only).
    void languageChanged(const QString& locale);

  protected:
    bool event(QEvent* event) override;

  private:
    void settlePosition();
    void onLocaleChanged(const QString& locale);
    void poll();
    void applyLocale();

    QPointer<AppLanguage> language_;
    std::unique_ptr<PollTimer> timer_;
    QPointer<QWidget> content_;
    QMetaObject::Connection localeConnection_;
    bool outermost_ = false;
};

}  // namespace nuv
