#pragma once

// Pieces shared by the editor's dialogs: the buttons and fonts of their material look, the
// selected-row marker and the check-in-circle mark. Their end is awaited with acceptedValue
// (widgets/dialog_finished.h).

#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "widgets/dialog_finished.h"

class QFont;
class QLabel;
class QPushButton;
class QScrollArea;

namespace nuv {

// A window-modal dialog over `context`'s window (application-modal without one), keyed `key`.
QDialog* makeEditorDialog(QWidget* context, const QString& title, const QString& key);

// Gives a dialog its title and the editor dialogs' background.
void styleEditorDialog(QDialog* dialog, const QString& title);

// The size of a dialog box `width` wide and at most `maxHeight` high that keeps 16 logical pixels
// from each edge of `context`'s window; without a window, the full size.
QSize dialogBoxSize(QWidget* context, int width, int maxHeight);

// Centres a top-level dialog over its parent window.
void centreOverParent(QDialog* dialog);

// A font of `pixelSize` logical pixels and the given weight (100..900), the family of `base`.
QFont sizedFont(const QFont& base, int pixelSize, int weight = 400);

QLabel* styledLabel(const QString& text, int pixelSize, int weight, QRgb colour, QWidget* parent);

QPushButton* textButton(const QString& text, const QString& key, QWidget* parent);
QPushButton* filledButton(const QString& text, const QString& key, QWidget* parent);

// Colours of the dialogs' lists and their selected rows.
inline constexpr QRgb kDialogBackground = 0xFFF4F5ED;
inline constexpr QRgb kListBackground = 0xFFEDF1E6;
inline constexpr QRgb kSelectedRowBackground = 0xFFD7E4CC;
inline constexpr QRgb kSelectedAccent = 0xFF456B4E;
inline constexpr QRgb kNoteColour = 0xFF63755F;
// The standard red of the material palette at shade 700.
inline constexpr QRgb kErrorRed700 = 0xFFD32F2F;
// The standard red at shade 500, for error texts.
inline constexpr QRgb kErrorRed = 0xFFF44336;

// A filled circle of `colour` with a white check mark, `size` logical pixels square.
class CheckCircleMark : public QWidget {
  public:
    CheckCircleMark(int size, QRgb colour, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRgb colour_;
};

// Paints the selected row's background and its 3-pixel accent bar along the left edge; unselected
// rows are transparent (the bar's width is part of the row's left margin either way).
void paintSelectableRow(QWidget* row, bool selected);

}  // namespace nuv

namespace nuv {

// A wrapping text of at most `maxLines` lines; what does not fit ends in an ellipsis.
class ClampedLabel : public QWidget {
  public:
    ClampedLabel(int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const noexcept { return text_; }
    void setTextColour(QRgb colour);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The lines shown at `width`, the last one cut with an ellipsis when the text is longer.
    QStringList shownLines(int width) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int maxLines_;
    QString text_;
    QRgb colour_ = 0xFF1B1C18;
};

}  // namespace nuv

namespace nuv {

// The rounded box of colour kListBackground behind a vertically scrolling list with a slim bar.
class ScrollingListBox : public QWidget {
  public:
    explicit ScrollingListBox(QWidget* parent = nullptr);
    QScrollArea* scrollArea() const noexcept { return scroll_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QScrollArea* scroll_;
};

// A check box drawn in the dialogs' accent colour; its indicator sits centred in the widget.
class AccentCheckBox : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace nuv
