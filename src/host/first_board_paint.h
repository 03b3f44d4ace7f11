#pragma once

// Tells, once, that the editor window's board has been painted on screen: the first paint of the
// board that is no longer beneath the start-up screen. What waits for that moment (work that
// must not delay the first board) listens to `painted`; with the environment variable
// NUV_REPORT_BOARD_PAINTED set the host also writes the line "board painted" to standard error,
// which start-up measurements wait for.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace nuv {

class FirstBoardPaint : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kReportVariable = "NUV_REPORT_BOARD_PAINTED";
    static constexpr const char* kReportLine = "board painted\n";

    explicit FirstBoardPaint(QWidget* editorWindow, QObject* parent = nullptr);
    ~FirstBoardPaint() override;

    bool hasPainted() const noexcept { return painted_; }

  signals:
    // Sent once, after the paint that showed the board has ended.
    void painted();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void stopWatching();

    QPointer<QWidget> window_;
    bool watching_ = false;
    bool painted_ = false;
};

}  // namespace nuv
