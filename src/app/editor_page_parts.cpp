#include "app/editor_page_controller.h"

namespace nuv {

// Each feature of the page that lives in files of its own installs its hooks and view builders
// here, one call per feature.
void installEditorPageParts(EditorPageController& page) {
    (void)page;
}

}  // namespace nuv
