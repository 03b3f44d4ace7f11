#pragma once

// Small building blocks that the archive browser's layouts, detail pane and menus share.

#include "library/library_signs.h"

#include <QColor>
#include <QLabel>
#include <QString>

class QLayout;
class QPushButton;
class QWidget;

namespace nuv::browser {

inline constexpr int kRailWidth = 130;
inline constexpr int kCompactRailWidth = 64;
inline constexpr int kDetailWidth = 280;
inline constexpr int kButtonHeight = 32;
inline const QColor kSeed(0x37, 0x6B, 0x50);
inline const QColor kPage(0xF7, 0xF8, 0xF3);
inline const QString kMuted = QStringLiteral("#6B7468");

// Takes a widget out of use: hidden at once, nameless (so lookups by key find only live
// controls), deleted later (it may be the sender of the click that rebuilds it).
void retire(QWidget* widget);
// Puts a rebuilt part into its host and shows it at once (a layout would show it only later).
void mount(QWidget* host, QWidget* part);
void clearLayout(QLayout* layout);

QPushButton* outlinedButton(const QString& text, const QString& key, QWidget* parent);
QPushButton* solidButton(const QString& text, const QString& key, QWidget* parent);
QPushButton* iconButton(LibrarySign sign, const QString& key, const QString& tooltip, QWidget* parent);
QLabel* signLabel(LibrarySign sign, int size, QWidget* parent);
QLabel* boldLabel(const QString& text, double scale, QWidget* parent);

// One line that never widens its column: a text too long for it loses its middle, so that its
// beginning and its distinguishing end both stay in sight; the whole text is the tooltip.
class MiddleElidedLabel : public QLabel {
  public:
    MiddleElidedLabel(QString text, QWidget* parent);
    void setFullText(const QString& text);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    QString full_;
};

// A text of several lines (a note) that never widens its column: wrapped at the width it is given,
// at most `maxLines` lines, the last one cut at its end; the whole text is then the tooltip.
class ClampedTextLabel : public QLabel {
  public:
    ClampedTextLabel(QString text, int maxLines, QWidget* parent);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    const QString& fullText() const { return full_; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QStringList linesAt(int width) const;
    void clamp();

    QString full_;
    int maxLines_;
};

}  // namespace nuv::browser
