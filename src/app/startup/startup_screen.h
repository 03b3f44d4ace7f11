#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QStackedWidget;

namespace nuv {

class EngineContext;

// The small circular progress indicator of the start-up screen (24 x 24, stroke 2).
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int angle_ = 0;  // degrees; animation only, nothing depends on it
    int timer_ = 0;
};

// A root that is not finished when it is built (the main engine's page still opens the archive and
// settles its windows): the start-up screen keeps covering it until `untilFinished` completes, so
// that nothing half-built is ever on screen.
class StartupRoot {
public:
    virtual ~StartupRoot() = default;
    virtual QCoro::Task<void> untilFinished() = 0;
};

// What an engine shows while it prepares its root: the logo, the engine's start-up text and a
// spinner; after a failure the text "暂时无法打开，请重试" and a "重试" button that runs the
// preparation again. When the preparation yields its root, `showRoot` gets it (by default the
// root replaces this screen in the engine's view); a StartupRoot first finishes beneath the screen.
class StartupScreen : public QWidget {
    Q_OBJECT
public:
    using Prepare = std::function<QCoro::Task<QWidget*>()>;
    using ShowRoot = std::function<void(QWidget* root)>;

    StartupScreen(EngineContext& context, QString startupText, Prepare prepare, ShowRoot showRoot = {},
                  QWidget* parent = nullptr);

    bool isPreparing() const noexcept { return preparing_; }
    bool hasFailed() const noexcept { return failed_; }
    int runs() const noexcept { return generation_; }

    // Starts a run: waits one turn of the event loop (so the screen is drawn first), then prepares.
    void start();

signals:
    void stateChanged();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<void> run(QPointer<StartupScreen> self, int generation);
    static QCoro::Task<void> reveal(QPointer<StartupScreen> self, int generation, QPointer<QWidget> root,
                                    StartupRoot* finishing);
    void finish(int generation, QWidget* root);
    void fail(int generation);
    void retranslate();

    QPointer<EngineContext> context_;
    QString startupText_;
    Prepare prepare_;
    ShowRoot showRoot_;
    int generation_ = 0;
    bool preparing_ = false;
    bool failed_ = false;
    // The screen's own face, and beneath it a root that is still finishing.
    QStackedLayout* layers_ = nullptr;
    QWidget* face_ = nullptr;
    QLabel* logo_ = nullptr;
    QLabel* text_ = nullptr;
    QStackedWidget* below_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    QPushButton* retry_ = nullptr;
};

}  // namespace nuv
