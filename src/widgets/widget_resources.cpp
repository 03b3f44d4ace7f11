#include "widgets/widget_resources.h"

#include <QtGlobal>

static void initWidgetResources() {
    Q_INIT_RESOURCE(widgets);
}

namespace nuv {

void ensureWidgetResources() {
    // Registering twice is harmless (Qt keeps one registration per resource tree).
    initWidgetResources();
}

}  // namespace nuv
