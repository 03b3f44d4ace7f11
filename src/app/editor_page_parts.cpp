#include "app/editor_page_controller.h"

#include "app/editor_page_archive_features.h"

namespace nuv {

// Each feature of the page that lives in files of its own installs its hooks and view builders
// here, one call per feature.
void installEditorPageParts(EditorPageController& page) {
    installArchiveFeatures(page);
}

}  // namespace nuv
