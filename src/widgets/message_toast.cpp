/*
 * Places a label directly on the window, outside any layout, after retiring an earlier one, and
 * leaves its removal to a timer.
 */
#include "widgets/message_toast.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace nuv {

void showMessageToast(QWidget* context, const QString& text, int durationMs) {
    if (context == nullptr || !context->isVisible()) {
        return;
    }
    QWidget* window = context->window();
    const QString name = QString::fromLatin1(kMessageToastName);
    for (QLabel* old : window->findChildren<QLabel*>(name, Qt::FindDirectChildrenOnly)) {
        old->deleteLater();
        // deleteLater leaves the old label in the window until the event loop runs; without its
        // name, later lookups no longer find it.
        old->setObjectName(QString());
    }
    auto* toast = new QLabel(text, window);
    toast->setObjectName(name);
    toast->setWordWrap(true);
    toast->setAlignment(Qt::AlignCenter);
    toast->setStyleSheet(QStringLiteral(
        "QLabel { background: #323F35; color: #FFFFFF; border-radius: 6px; padding: 8px 14px; }"));
    const int margin = 12;
    // In a window 400 wide, a hint of 150 gives 240 and a hint of 500 gives 376.
    const int width = qMin(window->width() - 2 * margin, qMax(240, toast->sizeHint().width()));
    toast->setFixedWidth(qMax(0, width));
    toast->adjustSize();
    toast->move((window->width() - toast->width()) / 2, window->height() - toast->height() - margin);
    toast->show();
    toast->raise();
    QTimer::singleShot(durationMs, toast, &QObject::deleteLater);
}

}  // namespace nuv
