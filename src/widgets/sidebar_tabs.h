#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QPushButton;

namespace nuv {

class AppLanguage;

// The six-tab bar at the top of the sidebar window. It keeps no selection of its own: a click
// calls `onSelect` with the tab's index (also for the tab already selected) and the owner passes
// the new selection back with setSelectedTab. Labels and tooltips follow the language in force
// directly, not through the translation table.
class SidebarTabs : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTabCount = 6;
    static constexpr int kHeight = 34;

    SidebarTabs(AppLanguage& language, int selectedTab, std::function<void(int)> onSelect,
                QWidget* parent = nullptr);

    void setSelectedTab(int index);
    int selectedTab() const noexcept { return selected_; }

    // "sidebar-library-tab" for tab 0, "toolbox-tab-" and the index for the others.
    static QString keyOf(int index);
    QPushButton* tab(int index) const { return tabs_.at(static_cast<std::size_t>(index)); }

private:
    void relabel();
    void restyle();

    QPointer<AppLanguage> language_;
    int selected_;
    std::function<void(int)> onSelect_;
    std::array<QPushButton*, kTabCount> tabs_{};
};

}  // namespace nuv
