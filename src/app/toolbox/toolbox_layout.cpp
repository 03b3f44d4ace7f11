/*
 * Places a set of controls in lines that stay within a given width, measuring each by its
 * preferred width. One path makes a grid of equal columns, whose number follows from the widest
 * control; the other fills lines from the left and breaks where the next control would not fit.
 * The returned holder has no parent, so the caller has to put it in a layout.
 */
#include "app/toolbox/toolbox_layout.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace nuv {
namespace {

constexpr int kSidebarWidth = 410;
constexpr int kPageMargins = 20;

int preferredWidth(QWidget* widget) {
    // Style sheets and fonts count only once the widget is polished.
    widget->ensurePolished();
    return std::max({widget->sizeHint().width(), widget->minimumSizeHint().width(), widget->minimumWidth()});
}

}  // namespace

int toolboxRowWidth() {
    return kSidebarWidth - kPageMargins - QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

QWidget* fittedLines(const QList<QWidget*>& widgets, int perLine, bool grid, int width, int spacing) {
    auto* holder = new QWidget;
    perLine = std::max(perLine, 1);
    if (grid) {
        int widest = 0;
        for (QWidget* widget : widgets) widest = std::max(widest, preferredWidth(widget));
        // n columns need n * widest + (n - 1) * spacing, hence the spacing added on both sides. A
        // width of 370, a widest of 88 and a spacing of 4 give 374 / 92 = 4.
        const int fit = std::max(1, (width + spacing) / (widest + spacing));
        const int columns = std::min(perLine, fit);
        auto* layout = new QGridLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        for (int index = 0; index < widgets.size(); ++index)
            layout->addWidget(widgets[index], index / columns, index % columns);
        for (int column = 0; column < columns; ++column) layout->setColumnStretch(column, 1);
        return holder;
    }
    auto* lines = new QVBoxLayout(holder);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(spacing);
    QHBoxLayout* line = nullptr;
    int used = 0;
    int count = 0;
    for (QWidget* widget : widgets) {
        const int needed = preferredWidth(widget);
        if (!line || count >= perLine || used + spacing + needed > width) {
            if (line) line->addStretch(1);
            line = new QHBoxLayout;
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(spacing);
            lines->addLayout(line);
            // Cancels the gap counted with the first widget: 100 wide at spacing 6 makes used 100,
            // not 106.
            used = -spacing;
            count = 0;
        }
        line->addWidget(widget);
        used += spacing + needed;
        ++count;
    }
    if (line) line->addStretch(1);
    return holder;
}

}  // namespace nuv
