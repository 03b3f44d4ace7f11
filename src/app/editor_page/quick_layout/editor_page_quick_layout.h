#pragma once

// The quick layout buttons of the toolbox: each runs one of OriginalActions on the page's document
// and loads the result as the document.

#include "app/editor_page/editor_page_controller.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace nuv {

// Runs the layout action `name` on the current document and loads the result; every failure is
// shown as the page's message.
QCoro::Task<void> runQuickLayout(EditorPageController& page, QString name);
// Marks the pieces of `kind` as imitater copies and loads the result.
QCoro::Task<void> runQuickImitate(EditorPageController& page, QString kind);

// The buttons under "一键布局" and "一键模仿", and the reset of plant states.
QWidget* quickLayoutActions(EditorPageController& page, QWidget* parent);

void installQuickLayout(EditorPageController& page);

}  // namespace nuv
