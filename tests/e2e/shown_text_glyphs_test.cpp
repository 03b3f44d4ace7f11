/*
 * Opens the program's windows in Chinese and then in English and looks for characters that have no
 * glyph in an installed font. The test steers the editor, toolbox, library and dialogs into view
 * one after another and scans after each step. A scan gathers the texts of the widgets, splits
 * them into code points and asks a cached font lookup about each one. Failures pile up in a set
 * shared by all scans, and the test judges that set once at the end.
 */
#include "e2e/e2e_fixture.h"

#include "app/editor_page/editor_page.h"
#include "app/engine_context.h"
#include "app/library_page/library_page.h"
#include "app/toolbox/toolbox_view.h"
#include "host/editor_window.h"
#include "host/host_windows.h"
#include "library/library_browser.h"
#include "platform/app_language.h"
#include "widgets/sidebar_tabs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <map>
#include <set>

namespace nuv::e2e {
namespace {

// Whether some installed font holds `ucs4`: the widget's own font first, then every family that
// font matching may fall back to.
class GlyphCoverage {
  public:
    // Only the fallback answer is cached, keyed by code point alone, because it does not depend on
    // `font`. The widget's own font is asked on each call, since two widgets may differ.
    bool holds(const QFont& font, char32_t ucs4) {
        if (QFontMetrics(font).inFontUcs4(ucs4)) return true;
        const auto known = fallback_.find(ucs4);
        if (known != fallback_.end()) return known->second;
        bool held = false;
        for (const QString& family : QFontDatabase::families()) {
            if (QFontMetrics(QFont(family)).inFontUcs4(ucs4)) {
                held = true;
                break;
            }
        }
        // Misses are stored too, so a character no family holds costs one search through the
        // families, not one per occurrence.
        fallback_.emplace(ucs4, held);
        return held;
    }

  private:
    std::map<char32_t, bool> fallback_;
};

// Every text a user can see on a widget: labels, buttons, fields, drop-down entries, tabs, titles,
// tooltips and the entries of the menus it owns.
QStringList shownTexts(QWidget* widget) {
    QStringList texts{widget->windowTitle(), widget->toolTip()};
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QString text = label->text();
        // Rich text is checked as rendered: for "<b>&#9728;</b>" the character to look up is
        // U+2600, not the ASCII letters of the markup.
        texts << (Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    if (auto* field = qobject_cast<QLineEdit*>(widget)) texts << field->text() << field->placeholderText();
    if (auto* box = qobject_cast<QComboBox*>(widget))
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    if (auto* bar = qobject_cast<QTabBar*>(widget))
        for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i) << bar->tabToolTip(i);
    // A QMenu keeps its entries as actions, so this line also yields the entries when the widget
    // is itself a menu.
    for (QAction* action : widget->actions()) texts << action->text() << action->toolTip();
    return texts;
}

class ShownTextGlyphsTest : public EndToEndTest {
  protected:
    // Looks at every shown top-level window and every menu of the program; records each
    // character without a glyph, with the text it stands in.
    void lookAtEverything(const char* where) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            const bool menu = qobject_cast<QMenu*>(top) != nullptr;
            // A closed menu is not visible, yet its entries are texts the user can open, so menus
            // pass regardless of visibility.
            if (!top->isVisible() && !menu) continue;
            QList<QWidget*> widgets{top};
            widgets += top->findChildren<QWidget*>();
            for (QWidget* widget : widgets) {
                // Children hidden inside a visible window, such as the pages of unselected tabs,
                // are skipped. They get their turn when the test brings them up.
                if (!menu && !widget->isVisibleTo(top) && widget != top) continue;
                for (const QString& text : shownTexts(widget)) check(widget->font(), text, where);
            }
        }
        for (QMenu* menu : mainPage()->findChildren<QMenu*>())
            for (QAction* action : menu->actions()) check(menu->font(), action->text(), where);
    }

    void check(const QFont& font, const QString& text, const char* where) {
        // Whole code points are needed here: a character above U+FFFF is two UTF-16 units, and
        // neither half has a glyph of its own.
        for (const char32_t ucs4 : text.toUcs4()) {
            // Control characters, spaces and U+FFFC, the placeholder for an embedded object, draw
            // no glyph that could be missing.
            if (ucs4 < 0x20 || QChar::isSpace(ucs4) || ucs4 == 0xFFFC) continue;
            // A miss is recorded rather than failed at once, so the scan goes on. U+00e9 in "café"
            // under "en" gives: en U+00e9 in "café". The text is filled in last, so a "%1" inside
            // it is not taken for a placeholder.
            if (!coverage_.holds(font, ucs4))
                missing_.insert(QStringLiteral("%1 U+%2 in \"%3\"")
                                    .arg(QString::fromLatin1(where))
                                    .arg(static_cast<uint>(ucs4), 4, 16, QLatin1Char('0'))
                                    .arg(text)
                                    .toStdString());
        }
    }

    void closeDialogs() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) dialog->reject();
        // A modal dialog blocks input to the other windows, so the next step waits until none is
        // active.
        waitFor([] { return QApplication::activeModalWidget() == nullptr; });
    }

    GlyphCoverage coverage_;
    // Being a set, it keeps one line when repeated scans meet the same character in the same text
    // and language.
    std::set<std::string> missing_;
};

// In both languages: the editor window with its menus, every toolbox tab, the library, both about
// boxes and the save-as dialog show no character that the installed fonts cannot draw.
TEST_F(ShownTextGlyphsTest, EveryShownTextIsInAnInstalledFont) {
    // One stored archive, for the library's version list.
    auto* save = mainPage()->findChild<QAction*>(QStringLiteral("archive-save"));
    ASSERT_NE(save, nullptr);
    save->trigger();
    // The version list below takes the front of the stored archives, which needs at least one
    // entry.
    ASSERT_TRUE(waitFor([&] { return !storedArchives().empty(); }));
    for (const char* locale : {"zh", "en"}) {
        // The task is not awaited; the test polls the locale instead to learn that the switch has
        // happened.
        QCoro::Task<void> switching =
            mainController().context().language().setLanguage(QString::fromLatin1(locale));
        ASSERT_TRUE(
            waitFor([&] { return mainController().context().language().locale() == QLatin1String(locale); }));
        ASSERT_TRUE(waitSettled());
        for (int tab = 1; tab <= 5; ++tab) {
            showToolboxTab(tab);
            lookAtEverything(locale);
        }
        ToolboxView* view = toolbox();
        ASSERT_NE(view, nullptr);
        // Tab 0 is left out of the loop above because it switches the sidebar to the library,
        // which has its own view to wait for.
        click(view->tabs()->tab(0));
        ASSERT_TRUE(waitFor([&] { return hostWindows().sidebarMode() == u"library"; }));
        QWidget* library = hostWindows().libraryView();
        // A null view makes this wait fail, so the code below can use the pointer.
        ASSERT_TRUE(waitFor([&] { return library && library->findChild<LibraryBrowser*>() != nullptr; }));
        lookAtEverything(locale);
        auto* page = library->findChild<LibraryPage*>();
        ASSERT_NE(page, nullptr);
        QCoro::Task<void> versions =
            page->archiveAction(QStringLiteral("versions"), storedArchives().front());
        ASSERT_NE(waitForWindow(QStringLiteral("archive-versions-dialog")), nullptr);
        lookAtEverything(locale);
        closeDialogs();

        click(mainPage()->findChild<QPushButton*>(QStringLiteral("main-about")));
        ASSERT_NE(waitForWindow(QStringLiteral("app-about")), nullptr);
        lookAtEverything(locale);
        closeDialogs();
        editorWindow().aboutAction()->trigger();
        ASSERT_NE(waitForWindow(QStringLiteral("about-box")), nullptr);
        lookAtEverything(locale);
        closeDialogs();
        auto* saveAs = mainPage()->findChild<QAction*>(QStringLiteral("archive-save-as"));
        ASSERT_NE(saveAs, nullptr);
        saveAs->trigger();
        ASSERT_NE(waitForWindow(QStringLiteral("archive-dialog")), nullptr);
        lookAtEverything(locale);
        closeDialogs();
    }
    // The set is sorted, so the lines for "en" come before those for "zh".
    std::string report;
    for (const std::string& line : missing_) report += line + "\n";
    EXPECT_TRUE(missing_.empty()) << report;
}

}  // namespace
}  // namespace nuv::e2e
