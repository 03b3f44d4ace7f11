/*
 * Builds a row of equal-ranking buttons from the kTabs table and keeps their text and look
 * current. A click only reports its index through onSelect_; the highlight moves when
 * setSelectedTab is called. relabel handles language changes and restyle handles selection
 * changes, both by walking through tabs_, so neither may run before the constructor has filled
 * that array.
 */
#include "widgets/sidebar_tabs.h"

#include "platform/app_language.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace nuv {

namespace {

struct TabText {
    const char* chinese;  // label and tooltip in Chinese
    const char* label;    // English label
    const char* tooltip;  // English tooltip
};

// A row's position is the tab index used by keyOf, onSelect_ and setSelectedTab, so reordering
// rows changes what an index means. The English texts are read as Latin-1 and the Chinese ones as
// UTF-8.
constexpr std::array<TabText, SidebarTabs::kTabCount> kTabs = {{
    {"存档仓库", "Archives", "Archive library"},
    {"懒人布局", "Quick", "Quick layouts"},
    {"图鉴选卡", "Cards", "Plant, zombie and item cards"},
    {"镜像窗口", "Mirrors", "Mirror windows"},
    {"载入导出", "Transfer", "Import and export formation codes and images"},
    {"选项设置", "Settings", "Application settings"},
}};

}  // namespace

SidebarTabs::SidebarTabs(AppLanguage& language, int selectedTab, std::function<void(int)> onSelect,
                         QWidget* parent)
    : QWidget(parent), language_(&language), selected_(selectedTab), onSelect_(std::move(onSelect)) {
    setObjectName(QStringLiteral("sidebar-tabs"));
    setFixedHeight(kHeight);
    // A QWidget subclass does not paint a style sheet background without this attribute. In the
    // selector below, "--" stands for the "::" of the namespace, as Qt style sheets require.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("nuv--SidebarTabs { background: #F7F8F3; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kTabCount; ++i) {
        auto* button = new QPushButton(this);
        button->setObjectName(keyOf(i));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // Each tab at least as wide as its label (the English ones differ in length), the rest of
        // the strip shared out evenly.
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        // The index is captured by value, so each button keeps its own after the loop moves on.
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (onSelect_) onSelect_(i);
        });
        layout->addWidget(button, 1);
        tabs_[static_cast<std::size_t>(i)] = button;
    }
    connect(&language, &AppLanguage::localeChanged, this, [this] { relabel(); });
    relabel();
    restyle();
}

QString SidebarTabs::keyOf(int index) {
    // Index 0 has a name of its own; index 3, for example, gives "toolbox-tab-3".
    return index == 0 ? QStringLiteral("sidebar-library-tab") : QStringLiteral("toolbox-tab-%1").arg(index);
}

void SidebarTabs::setSelectedTab(int index) {
    // The index is not checked against kTabCount: one outside 0 to 5, such as -1, simply leaves no
    // tab highlighted.
    if (index == selected_) return;
    selected_ = index;
    restyle();
}

void SidebarTabs::relabel() {
    // Falls back to Chinese once the language object is gone.
    const bool english = language_ && language_->isEnglish();
    for (int i = 0; i < kTabCount; ++i) {
        const TabText& text = kTabs[static_cast<std::size_t>(i)];
        QPushButton* button = tabs_[static_cast<std::size_t>(i)];
        button->setText(english ? QString::fromLatin1(text.label) : QString::fromUtf8(text.chinese));
        button->setToolTip(english ? QString::fromLatin1(text.tooltip) : QString::fromUtf8(text.chinese));
    }
}

void SidebarTabs::restyle() {
    for (int i = 0; i < kTabCount; ++i) {
        const bool selected = i == selected_;
        QPushButton* button = tabs_[static_cast<std::size_t>(i)];
        button->setProperty("selected", selected);
        // Selection is shown by swapping the button's whole sheet; the sheets themselves do not
        // refer to the "selected" property.
        button->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: #D6E5D2; border: none; border-bottom: 3px solid #376B50;"
                                      " color: #263F35; font-size: 11pt; font-weight: 600; padding: 0 2px; }")
                     : QStringLiteral("QPushButton { background: transparent; border: none; border-bottom: 1px solid #DCE3D7;"
                                      " color: #263F35; font-size: 11pt; font-weight: 400; padding: 0 2px; }"));
    }
}

}  // namespace nuv
