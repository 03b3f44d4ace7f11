/*
 * Styles a combo box, reports the user's choices and paints the closed control itself. Items and
 * callback can be set in either order, since both setters work out the enabled state again. A
 * choice travels through the activated signal to the callback, while setValue changes the
 * selection silently, so an owner can pass a value back without causing a loop.
 */
#include "widgets/app_dropdown.h"

#include "platform/app_theme.h"
#include "widgets/widget_resources.h"

#include <QAbstractItemView>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace nuv {

namespace {

constexpr int kMinimumHeight = 28;
constexpr int kMenuMaxHeight = 320;

// Drops the alpha byte, because the style sheet takes #rrggbb: 0xFFFAFCF7 becomes #fafcf7.
QString hex(QRgb colour) {
    return QColor::fromRgba(colour).name(QColor::HexRgb);
}

}  // namespace

AppDropdown::AppDropdown(QWidget* parent) : QComboBox(parent) {
    ensureWidgetResources();
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(4);
    setMinimumHeight(kMinimumHeight);
    setFont(themeFont(font(), TextSize::Control, 500));
    // The style sheet's min-height counts the content alone: 28 - 6 = 22, plus 2 pixels of padding
    // and 1 of border above and below, makes 28 again. The first arg call fills %1 to %6 together,
    // and the second fills %7.
    setStyleSheet(QStringLiteral(
                      "QComboBox { background: %1; border: 1px solid %2; border-radius: 6px;"
                      " padding: 2px 8px; min-height: %7px; }"
                      "QComboBox:disabled { background: %3; border: 1px solid %4; }"
                      "QComboBox::drop-down { border: none; width: 22px; }"
                      "QComboBox::down-arrow { image: url(:/nuv/widgets/expand_more_enabled.svg);"
                      " width: 18px; height: 18px; }"
                      "QComboBox::down-arrow:disabled { image: url(:/nuv/widgets/expand_more_disabled.svg); }"
                      "QComboBox QAbstractItemView { background: %5; border-radius: 8px; border: 1px solid %6;"
                      " selection-background-color: #D6E5D2; selection-color: #263F35; }")
                      .arg(hex(kEnabledBackground), hex(kEnabledBorder), hex(kDisabledBackground),
                           hex(kDisabledBorder), hex(0xFFFCFDF9), hex(kEnabledBorder))
                      .arg(kMinimumHeight - 6));
    // activated fires when the user picks an entry, even the one already selected, and not when
    // code changes the index.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (onChanged_ && index >= 0) onChanged_(itemData(index));
    });
    updateEnabled();
}

void AppDropdown::setItems(const QList<Item>& items) {
    // Read before clear(), which drops the selection; the same value is looked up again among the
    // new items.
    const std::optional<QVariant> current = value();
    clear();
    auto* model = qobject_cast<QStandardItemModel*>(this->model());
    for (const Item& item : items) {
        addItem(item.label, item.value);
        if (!item.enabled && model != nullptr) {
            model->item(count() - 1)->setEnabled(false);
        }
    }
    // The open menu is at most 320 pixels high and scrolls beyond.
    const int row = qMax(1, view()->sizeHintForRow(0));
    setMaxVisibleItems(qMax(1, kMenuMaxHeight / row));
    // Needed even when nothing was selected: adding to an empty combo box selects its first entry,
    // and an invalid value sets the index back to -1.
    setValue(current.value_or(QVariant()));
    updateEnabled();
}

void AppDropdown::setValue(const QVariant& value) {
    setCurrentIndex(value.isValid() ? findData(value) : -1);
}

std::optional<QVariant> AppDropdown::value() const {
    if (currentIndex() < 0) return std::nullopt;
    return currentData();
}

void AppDropdown::setOnChanged(Changed onChanged) {
    onChanged_ = std::move(onChanged);
    updateEnabled();
}

void AppDropdown::setExpanded(bool expanded) {
    setSizePolicy(expanded ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AppDropdown::setTextFont(const QFont& font) {
    setFont(font);
}

void AppDropdown::updateEnabled() {
    // Overrides any setEnabled made from outside at the next change of items or callback.
    setEnabled(static_cast<bool>(onChanged_) && count() > 0);
}

QString AppDropdown::displayedText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Never asks for a negative width, even when the control is narrower than its frame and arrow.
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, qMax(0, text.width() - 2));
}

QSize AppDropdown::minimumSizeHint() const {
    QSize size = QComboBox::minimumSizeHint();
    size.setHeight(qMax(size.height(), kMinimumHeight));
    return size;
}

void AppDropdown::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Swapped in after the frame is drawn and before the label, so a long label ends in an
    // ellipsis instead of being cut off.
    option.currentText = displayedText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace nuv
