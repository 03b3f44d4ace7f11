/*
 * Draws the toolbox button from the page state and turns clicks into toggle requests. A click
 * changes nothing on the button itself: the exchange carries out the toggle, the page is rebuilt,
 * and refresh() then shows the result.
 */
#include "app/editor_page/sidebar/sidebar_button_view.h"

#include "app/editor_page/editor_page_controller.h"
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "platform/app_language.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

namespace nuv {

SidebarModeButton::SidebarModeButton(EditorPageController& page, WindowExchange& exchange, QWidget* parent)
    : QWidget(parent), page_(&page), exchange_(&exchange) {
    setObjectName(QStringLiteral("main-sidebar-selection-toolbox"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("main-sidebar-toolbox"));
    // Checked is the selected state; assistive technologies report it as such.
    button_->setCheckable(true);
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] {
        // Qt flips a checkable button before it emits clicked, so refresh() puts the old look back
        // until the toggle has really happened. A refused toggle therefore leaves no false
        // selection.
        refresh();  // the state follows the page, not the click
        if (exchange_) exchange_->toggleSidebarMode(QStringLiteral("toolbox"));
    });
    connect(&page, &EditorPageController::rebuilt, this, &SidebarModeButton::refresh);
    refresh();
}

void SidebarModeButton::refresh() {
    if (!page_) return;
    const EditorPageState& state = page_->state();
    // Both parts are needed: the mode keeps its value while the sidebar is hidden.
    const bool selected = state.sidebarVisible && state.sidebarMode == QLatin1String("toolbox");
    // Looked up again on each refresh, which is what lets a language change reach the label.
    button_->setText(QStringLiteral("⚙ ") + page_->context().language().text(QStringLiteral("工具箱")));
    button_->setChecked(selected);
    button_->setStyleSheet(selected
                               ? QStringLiteral("QPushButton { font-weight: 600; border: 2px solid #2e7d32; "
                                                "background: #e8f5e9; }")
                               : QStringLiteral("QPushButton { border: 1px solid #9e9e9e; }"));
}

void SidebarModeButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refresh();
}

}  // namespace nuv
