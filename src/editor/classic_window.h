#pragma once

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace nuv {

class AppLanguage;
class GlyphButton;

// A frame in the style of a classic desktop window that the editor window draws inside its own
// area (mirror windows, the inner sidebar): a title bar that drags the frame, a close button and
// the content below. The frame keeps no position: the owner places it and moves it by the offsets
// it reports.
class ClassicWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTitleHeight = 29;
    static constexpr int kCloseWidth = 28;

    struct Options {
        QString title;  // a Chinese source text, translated when shown
        double width = 0;
        double height = 0;
        QWidget* content = nullptr;  // taken over as a child
        // How far the pointer moved (in global pixels) since the previous pointer event while
        // the title bar is dragged with exactly the primary button.
        std::function<void(QPointF)> onMove;
        std::function<void()> onClose;
        QString dragKey;   // object name of the title bar's drag area
        QString frameKey;  // object name of the whole frame
    };

    ClassicWindow(Options options, AppLanguage& language, QWidget* parent = nullptr);

    const QString& title() const noexcept { return title_; }
    QWidget* content() const noexcept { return content_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void retranslate();

    QString title_;
    QPointer<AppLanguage> language_;
    QWidget* content_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    GlyphButton* close_ = nullptr;
};

}  // namespace nuv
