#pragma once

// Small pieces shared by the library's dialogs: awaiting a dialog's end, title and button styles,
// a wrapping row layout and the chip.

#include <QAbstractButton>
#include <QDialog>
#include <QFont>
#include <QLayout>
#include <QPointer>
#include <QString>
#include <coroutine>
#include <exception>
#include <optional>
#include "editor/dialog_support.h"
#include "domain/errors.h"
#include "widgets/dialog_finished.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace nuv {

QLabel* dialogTitle(const QString& text, QWidget* parent);
// The font of small print, from the widget's own.
QFont smallFont(const QFont& base);
// Small print; `color` empty keeps the palette's text colour.
QLabel* smallLabel(const QString& text, QWidget* parent, const QString& color = {});
// textButton and filledButton: the editor's dialog buttons (editor/dialog_support.h).

// Gives a scroll area the height of its content laid out `width` wide, at most `limit`; beyond
// that the content scrolls.
void fitScrollHeight(QScrollArea* scroll, int width, int limit);

// Lays its items out in rows from left to right, starting a new row when the next item does not fit.
class FlowLayout : public QLayout {
  public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    // Removes every item; the widgets are hidden, lose their names and are deleted later.
    void clear();

  private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int gap_;
};

// A rounded chip with a label and, optionally, a small count badge; a label too long for the
// chip's row is cut at its end and whole in the tooltip. Selected chips are drawn
// highlighted (their badge darker). Checkable chips show their checked state as the selection.
class LibraryChip : public QAbstractButton {
    Q_OBJECT

  public:
    explicit LibraryChip(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const noexcept { return label_; }
    // None: no badge.
    void setBadge(const std::optional<QString>& badge);
    const std::optional<QString>& badge() const noexcept { return badge_; }
    void setSelected(bool selected);
    bool isSelected() const { return isCheckable() ? isChecked() : selected_; }

    QSize sizeHint() const override;
    // Room for a cut label: a row narrower than the label makes the chip narrower too.
    QSize minimumSizeHint() const override;
    // The label does not fit the chip's width (it is drawn cut at its end, whole in the tooltip).
    bool isElided() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    int extraWidth() const;  // padding, check mark and badge
    void updateTip();

    QString label_;
    std::optional<QString> badge_;
    bool selected_ = false;
};

}  // namespace nuv
