#include "app/toolbox/toolbox_root.h"

#include "app/editor_page/editor_page.h"
#include "app/engine_context.h"
#include "platform/window_bridge.h"

#include <QVBoxLayout>

namespace nuv {

SidebarHost::SidebarHost(EngineContext& context, EditorSessionPtr session, QWidget* parent)
    : QWidget(parent), context_(&context), session_(std::move(session)) {
    setObjectName(QStringLiteral("sidebar-host"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new EditorPage(context, EditorPageDescription{.session = session_, .sidebar = true}, this);
    layout->addWidget(page_);
    // What the bridge reports as the sidebar's page changes nothing that is shown here; the page
    // is only handed its description again.
    connect(&context.windowBridge(), &WindowBridge::sidebarPageChanged, this, [this] { rebuild(); });
}

SidebarHost::~SidebarHost() {
    // The page goes first, while the session it listens to still lives.
    delete page_.data();
    if (session_) session_->dispose();
}

void SidebarHost::rebuild() {
    ++rebuilds_;
    if (page_) page_->setDescription(EditorPageDescription{.session = session_, .sidebar = true});
}

}  // namespace nuv
