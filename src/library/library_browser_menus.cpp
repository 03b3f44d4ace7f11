// The archive browser's menus: the entry menu, the right-click menu and their placement.
#include "library/library_browser.h"
#include "library/library_browser_parts.h"

#include "editor/formation_preview.h"
#include "library/archive_filter_dialog.h"
#include "library/formation_thumbnail.h"
#include "library/library_filter_controls.h"
#include "library/library_signs.h"
#include "library/library_widgets.h"
#include "platform/app_language.h"
#include "widgets/app_dropdown.h"
#include "widgets/message_toast.h"
#include "widgets/screen_fit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>


namespace nuv {

using namespace browser;

QPushButton* LibraryBrowser::menuButton(const LibraryEntry& entry, QWidget* parent) {
    QPushButton* button = iconButton(LibrarySign::More, QStringLiteral("library-menu-") + entry.id(),
                                     say(QStringLiteral("更多操作")), parent);
    connect(button, &QPushButton::clicked, this,
            [this, entry, button] { entryMenu(entry, button->mapToGlobal(QPoint(0, button->height()))); });
    return button;
}

void LibraryBrowser::entryMenu(const LibraryEntry& entry, QPoint globalPosition) {
    popupMenu(controller_->menuItems(entry), globalPosition, true,
              [this, entry](const QString& key) { controller_->action(key, entry); });
}

void LibraryBrowser::contextMenu(const LibraryEntry& entry, QPoint globalPosition) {
    controller_->markForMenu(entry);
    popupMenu(controller_->menuItems(entry), globalPosition, true,
              [this, entry](const QString& key) { controller_->action(key, entry); });
}

namespace {

// The side padding of a tall menu's items, and the room their check mark takes.
constexpr int kTallMenuPadding = 18;
constexpr int kTallMenuCheckRoom = 24;

// Where a menu opened at `globalPosition` goes so that it lies fully on its screen.
QPoint menuPlace(QMenu* menu, QPoint globalPosition, bool tall, const QWidget* near) {
    menu->ensurePolished();
    QSize size = menu->sizeHint();
    if (tall) {
        // The menu's own measure leaves out the items' side padding: the widest text, its padding,
        // a check mark's room and the frame make the width it is shown at.
        const QFontMetrics metrics(menu->font());
        int text = 0;
        for (const QAction* action : menu->actions()) text = std::max(text, metrics.horizontalAdvance(action->text()));
        const int frame = menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu);
        const int width = text + 2 * kTallMenuPadding + kTallMenuCheckRoom + 2 * frame;
        menu->setMinimumWidth(width);
        size.setWidth(std::max(size.width(), width));
    }
    return fitRect(QRect(globalPosition, size), availableScreenGeometry(globalPosition, near)).topLeft();
}

}  // namespace

void LibraryBrowser::popupMenu(const QList<LibraryMenuItem>& items, QPoint globalPosition, bool tall,
                               std::function<void(const QString&)> chosen) {
    // One menu at a time; an open one is replaced.
    for (QMenu* old : findChildren<QMenu*>(QStringLiteral("library-menu"), Qt::FindDirectChildrenOnly)) {
        old->setObjectName(QString());
        old->close();
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("library-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (tall) {
        menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 36px; padding: 6px %1px; }")
                                .arg(kTallMenuPadding));
    }
    for (const LibraryMenuItem& item : items) {
        QAction* action = menu->addAction(say(item.text));
        action->setObjectName(item.name.isEmpty() ? QStringLiteral("library-menu-item-") + item.key
                                                  : item.name);
        action->setData(item.key);
        action->setEnabled(item.enabled);
        action->setCheckable(item.checked.has_value());
        action->setChecked(item.checked.value_or(false));
    }
    connect(menu, &QMenu::triggered, this,
            [chosen = std::move(chosen)](QAction* action) { chosen(action->data().toString()); });
    menu->popup(menuPlace(menu, globalPosition, tall, this));
}


}  // namespace nuv
