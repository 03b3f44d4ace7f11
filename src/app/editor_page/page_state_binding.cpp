/*
 * Ties an updater to both change signals of the page and runs it once immediately; the control is
 * the connections' context, so its destruction ends them.
 */
#include "app/editor_page/page_state_binding.h"

#include "app/editor_page/editor_page_controller.h"

namespace nuv {

void followPageState(EditorPageController& page, QWidget* control, std::function<void()> update) {
    const auto run = [control, update = std::move(update)] { showState(control, update); };
    QObject::connect(&page, &EditorPageController::rebuilt, control, run);
    QObject::connect(&page, &EditorPageController::sessionChanged, control, run);
    run();
}

}  // namespace nuv
