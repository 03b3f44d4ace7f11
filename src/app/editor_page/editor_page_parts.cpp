#include "app/editor_page/batch/editor_page_batch.h"
#include "app/editor_page/editor_page_controller.h"
#include "app/editor_page/planting/editor_page_planting.h"
#include "app/editor_page/quick_layout/editor_page_quick_layout.h"
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/toolbox/editor_page_toolbox.h"
#include "app/editor_page/editor_page_archive_features.h"

namespace nuv {

// Each feature of the page that lives in files of its own installs its hooks and view builders
// here, one call per feature.
void installEditorPageParts(EditorPageController& page) {
    installPlanting(page);
    installBatchSelection(page);
    installQuickLayout(page);
    installWindowExchange(page);
    installToolbox(page);
    installArchiveFeatures(page);
}

}  // namespace nuv
