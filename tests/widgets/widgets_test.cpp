/*
 * Exercises the shared widgets as real Qt objects: window placement, dropdown, seed packet icon,
 * sidebar tabs, language selector, about dialog and message toast. Widgets are mostly found by
 * object name and driven by mouse clicks or by emitting their signals, and events are processed
 * until asynchronous work such as saving the language has ended. Each language object keeps its
 * preferences under the test's own temporary folder, so tests do not affect one another.
 */
#include "embedding/method_channel.h"
#include "platform/app_language.h"
#include "platform/file_dialogs.h"
#include "storage/file_backups.h"
#include "widgets/app_about.h"
#include "widgets/app_dropdown.h"
#include "widgets/language_selector.h"
#include "widgets/message_toast.h"
#include "widgets/screen_fit.h"
#include "widgets/seed_packet_icon.h"
#include "widgets/sidebar_tabs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace nuv {
namespace {

// Switches the language and processes events until the coroutine has ended. Errors are swallowed
// so that the loop below ends in either case; a caller learns of a failure by checking the locale
// or the texts afterwards.
void awaitLanguage(AppLanguage& language, const QString& code) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            auto switching = language.setLanguage(code);
            co_await switching;
        } catch (...) {
        }
        done = true;
    };
    // A QCoro task starts running when it is called, so done may already be true here, and then
    // the loop is not entered. The coroutine refers to done and run by reference; both outlive it
    // because the function returns after it has ended.
    auto task = run();
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TEST(ScreenFitTest, PopupsAndWindowsLieFullyInTheAvailableArea) {
    // A screen of 1600 x 1000 whose top 30 pixels are a panel.
    const QRect screen(0, 30, 1600, 970);
    struct Case {
        const char* name;
        QRect wanted;
        QRect placed;
    };
    // The area ends at x = 1600 and y = 30 + 970 = 1000. A window 190 wide therefore moves left to
    // 1600 - 190 = 1410, and one 200 high moves up to 1000 - 200 = 800. A side that is too long is
    // cut to the area and starts at its edge, while the other side keeps its length.
    const Case cases[] = {
        {"inside: unchanged", QRect(100, 100, 300, 200), QRect(100, 100, 300, 200)},
        {"past the right edge: moved left", QRect(1500, 100, 190, 672), QRect(1410, 100, 190, 672)},
        {"past the bottom: moved up", QRect(100, 900, 300, 200), QRect(100, 800, 300, 200)},
        {"above and left of it: moved in", QRect(-50, 0, 300, 200), QRect(0, 30, 300, 200)},
        {"larger than it: shrunk, from its top-left", QRect(200, 200, 2000, 1200), QRect(0, 30, 1600, 970)},
        {"wider only: the height stays", QRect(900, 40, 1700, 100), QRect(0, 40, 1600, 100)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitRect(c.wanted, screen), c.placed) << c.name;
    }
    EXPECT_EQ(fitRect(QRect(5, 5, 10, 10), QRect()), QRect(5, 5, 10, 10)) << "no area: as wanted";
    // A mirror window of 802 x 630 at (30, 30) on an editor stage of 810 x 600.
    EXPECT_EQ(fitRect(QRect(30, 30, 802, 630), QRect(0, 0, 810, 600)), QRect(8, 0, 802, 600));
}

TEST(AppDropdownTest, EnabledOnlyWithACallbackAndEntriesAndReportsChoices) {
    AppDropdown dropdown;
    EXPECT_FALSE(dropdown.isEnabled());
    dropdown.setItems({{1, QStringLiteral("one")}, {2, QStringLiteral("two")}});
    EXPECT_FALSE(dropdown.isEnabled());  // entries but no callback: the disabled colours
    std::vector<int> chosen;
    dropdown.setOnChanged([&](const QVariant& value) { chosen.push_back(value.toInt()); });
    EXPECT_TRUE(dropdown.isEnabled());
    // setValue takes the value of an entry, while activated below carries its position: position 0
    // is the entry with value 1.
    dropdown.setValue(2);
    EXPECT_EQ(dropdown.value(), QVariant(2));
    EXPECT_TRUE(chosen.empty());  // setting the value is not a choice
    // Qt sends this signal when the user picks an entry, so emitting it stands for a choice
    // without opening the list.
    emit dropdown.activated(0);
    EXPECT_EQ(chosen, std::vector<int>{1});
    // Removing the entries also clears the value and disables the control, although the callback
    // is still set.
    dropdown.setItems({});
    EXPECT_FALSE(dropdown.isEnabled());
    EXPECT_EQ(dropdown.value(), std::nullopt);
}

TEST(AppDropdownTest, ALongLabelIsCutWithAnEllipsis) {
    AppDropdown dropdown;
    const QString label = QStringLiteral("A rather long entry label that cannot fit into a narrow control");
    dropdown.setItems({{1, label}});
    // An empty callback is enough to make the dropdown enabled, as it would be in use.
    dropdown.setOnChanged([](const QVariant&) {});
    dropdown.setValue(1);
    dropdown.resize(110, 28);
    // Shortening affects the displayed text and not the stored label: once the control is 800 wide
    // the full label is back.
    const QString shown = dropdown.displayedText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), label.size());
    dropdown.resize(800, 28);
    EXPECT_EQ(dropdown.displayedText(), label);
}

TEST(SeedPacketIconTest, PaintsOnlyInItsColour) {
    for (const QColor colour : {QColor(Qt::white), QColor::fromRgba(SeedPacketIcon::kDefaultColour)}) {
        // ARGB32 stores colours that are not multiplied by alpha, so they can be compared directly
        // with the requested one.
        const QImage image = SeedPacketIcon::render(16, colour).convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Pixels on smoothed edges are partly transparent and their colour may be rounded,
                // so just the fully opaque ones are compared.
                if (pixel.alpha() == 255) {
                    ++opaque;
                    EXPECT_EQ(pixel.rgb(), colour.rgb()) << x << "," << y;
                }
            }
        }
        // Guards the loop above, which would also pass on an empty image.
        EXPECT_GT(opaque, 10);
    }
    SeedPacketIcon icon;
    EXPECT_EQ(icon.iconColour().rgba(), SeedPacketIcon::kDefaultColour);
    icon.setIconColour(QColor(Qt::white));
    EXPECT_EQ(icon.iconColour(), QColor(Qt::white));
}

TEST(SidebarTabsTest, HighlightsTheSelectedTabFollowsTheLanguageAndReportsEveryClick) {
    QTemporaryDir dir;
    AppLanguage language(dir.path(), nullptr);
    std::vector<int> clicks;
    SidebarTabs tabs(language, 3, [&](int index) { clicks.push_back(index); });
    for (int i = 0; i < SidebarTabs::kTabCount; ++i) {
        auto* button = tabs.findChild<QPushButton*>(SidebarTabs::keyOf(i));
        ASSERT_NE(button, nullptr) << i;
        // Exactly tab 3, the index given to the constructor, may carry the selected property.
        EXPECT_EQ(button->property("selected").toBool(), i == 3) << i;
    }
    EXPECT_EQ(tabs.tab(3)->text(), QStringLiteral("镜像窗口"));
    EXPECT_EQ(tabs.tab(0)->objectName(), QStringLiteral("sidebar-library-tab"));
    EXPECT_EQ(tabs.tab(5)->objectName(), QStringLiteral("toolbox-tab-5"));

    // The tabs exist before the switch, so the English texts below show that they are updated in
    // place.
    awaitLanguage(language, QStringLiteral("en"));
    EXPECT_EQ(tabs.tab(4)->text(), QStringLiteral("Transfer"));
    EXPECT_EQ(tabs.tab(4)->toolTip(), QStringLiteral("Import and export formation codes and images"));
    EXPECT_EQ(tabs.tab(0)->toolTip(), QStringLiteral("Archive library"));

    QTest::mouseClick(tabs.tab(3), Qt::LeftButton);
    QTest::mouseClick(tabs.tab(3), Qt::LeftButton);
    QTest::mouseClick(tabs.tab(1), Qt::LeftButton);
    // The second click on tab 3, which is already selected, is reported too, so the owner can
    // react to a repeated click.
    EXPECT_EQ(clicks, (std::vector<int>{3, 3, 1}));
    EXPECT_EQ(tabs.selectedTab(), 3);  // the owner decides
}

TEST(LanguageSelectorTest, SwitchesTheLanguageAndReportsAFailedSave) {
    QTemporaryDir dir;
    AppLanguage language(dir.path(), nullptr);
    QWidget window;
    window.resize(400, 300);
    auto* selector = new LanguageSelector(language, &window);
    window.show();
    auto* label = selector->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("语言 / Language"));
    auto* dropdown = selector->findChild<AppDropdown*>(QStringLiteral("app-language"));
    ASSERT_NE(dropdown, nullptr);
    EXPECT_EQ(dropdown->value(), QVariant(QStringLiteral("zh")));

    emit dropdown->activated(dropdown->findData(QStringLiteral("en")));
    // Checked directly after the signal, before any events are processed: the selector must be
    // busy at once and its dropdown disabled, so that no second choice can start during the save.
    EXPECT_TRUE(selector->isBusy());
    EXPECT_FALSE(dropdown->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selector->isBusy(); }, 10000));
    EXPECT_EQ(language.locale(), QStringLiteral("en"));
    EXPECT_EQ(label->text(), QStringLiteral("Language"));
    EXPECT_TRUE(dropdown->isEnabled());
    // A successful switch shows no message. This has to be checked before the failing case, which
    // puts its message into the same window.
    EXPECT_EQ(window.findChild<QLabel*>(QString::fromLatin1(kMessageToastName)), nullptr);

    // A preferences folder that cannot be made: the save fails and a message says so.
    AppLanguage broken(dir.filePath(QStringLiteral("language-preferences.json/x")), nullptr);
    // The folder this language object wants lies below language-preferences.json, a name the first
    // switch has used for a plain file, so this half depends on the one above.
    auto* failing = new LanguageSelector(broken, &window);
    // The window is already visible, and Qt does not show children that are added later by itself.
    failing->show();
    auto* failingDropdown = failing->findChild<AppDropdown*>(QStringLiteral("app-language"));
    emit failingDropdown->activated(failingDropdown->findData(QStringLiteral("en")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failing->isBusy(); }, 10000));
    EXPECT_EQ(broken.locale(), QStringLiteral("zh"));  // put back after the failed save
    auto* toast = window.findChild<QLabel*>(QString::fromLatin1(kMessageToastName));
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), QStringLiteral("语言设置保存失败"));
}

TEST(AppAboutTest, LinksGoThroughTheHostAndLicencesAreShipped) {
    QTemporaryDir dir;
    AppLanguage language(dir.path(), nullptr);
    Messenger appEnd;
    Messenger hostEnd;
    // Joins both ends, so a call the dialog makes through appEnd reaches the handler registered on
    // hostEnd, and the reply comes back the same way.
    Messenger::link(appEnd, hostEnd);
    std::vector<QString> opened;
    // The handler reads this by reference on every call, so one handler first accepts a link and
    // later refuses it.
    bool refuse = false;
    MethodChannel(QString::fromLatin1(kFilesChannelName), &hostEnd)
        .setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
            // Recorded before the answer is chosen, so refused addresses are in the list as well.
            opened.push_back(QString::fromStdString(call.arguments.value("url", std::string())));
            if (refuse) {
                result.error(QStringLiteral("invalid_url"), QStringLiteral("只支持有效的 HTTP/HTTPS 网页地址"));
            } else {
                result.success(true);
            }
        });
    FileBackups backups;
    const ProjectFiles files(MethodChannel(QString::fromLatin1(kFilesChannelName), &appEnd),
                             ExportPreferences(dir.path(), dir.path(), MethodChannel()), backups);
    QWidget window;
    window.resize(600, 600);
    window.show();
    showAppAbout(&window, language, files);
    auto* about = window.findChild<AppAboutDialog*>(QStringLiteral("app-about"));
    ASSERT_NE(about, nullptr);
    auto* docs = about->findChild<QPushButton*>(QStringLiteral("about-link-docs"));
    ASSERT_NE(docs, nullptr);
    QTest::mouseClick(docs, Qt::LeftButton);
    // The click just starts the request; the handler's record is awaited for up to five seconds
    // while events are processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 5000));
    EXPECT_EQ(opened.back(), QString::fromLatin1(AppAboutInfo::kDocumentation));

    refuse = true;
    QTest::mouseClick(docs, Qt::LeftButton);
    // Searched below the dialog and not the main window: the failure must be shown on the dialog
    // the user is looking at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return about->findChild<QLabel*>(QString::fromLatin1(kMessageToastName)) != nullptr; }, 5000));
    EXPECT_EQ(about->findChild<QLabel*>(QString::fromLatin1(kMessageToastName))->text(),
              QStringLiteral("无法打开链接：只支持有效的 HTTP/HTTPS 网页地址"));

    for (const auto& [title, path] : AppAboutDialog::licences()) {
        // The length tells a real licence text from an empty result or a bare title.
        EXPECT_GT(AppAboutDialog::licenceText(path).size(), 200) << title.toStdString();
    }
    about->close();
}

TEST(AppAboutTest, InEnglishNoChineseTextIsShown) {
    QTemporaryDir dir;
    AppLanguage language(dir.path(), nullptr);
    awaitLanguage(language, QStringLiteral("en"));
    // awaitLanguage hides a failed switch, so without this check the test would blame the texts
    // for a language that did not change.
    ASSERT_EQ(language.locale(), QStringLiteral("en"));
    FileBackups backups;
    const ProjectFiles files(MethodChannel(), ExportPreferences(dir.path(), dir.path(), MethodChannel()), backups);
    AppAboutDialog about(language, files);
    // Matches characters of the Han script; full-width punctuation does not belong to it and would
    // go unnoticed.
    const QRegularExpression han(QStringLiteral("\\p{Han}"));
    int texts = 0;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        EXPECT_FALSE(han.match(label->text()).hasMatch()) << label->text().toStdString();
        ++texts;
    }
    for (const QAbstractButton* button : about.findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(han.match(button->text()).hasMatch()) << button->text().toStdString();
        ++texts;
    }
    // An empty dialog would pass both loops, so a minimum number of checked texts is required.
    EXPECT_GT(texts, 10);
}

// The about dialog shows the program's one version, and each link starts on the same left edge as
// the address below it and the paragraphs around it.
TEST(AppAboutTest, ShowsTheVersionAndLinesLinksUpWithTheirAddresses) {
    QTemporaryDir dir;
    AppLanguage language(dir.path(), nullptr);
    FileBackups backups;
    const ProjectFiles files(MethodChannel(), ExportPreferences(dir.path(), dir.path(), MethodChannel()), backups);
    AppAboutDialog about(language, files);
    about.show();
    // The positions compared below come from the layout, so the dialog must be on screen before
    // they are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    auto* version = about.findChild<QLabel*>(QStringLiteral("about-version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("1.0.2"));
    // Converts the widget's top-left corner to dialog coordinates, so widgets inside different
    // containers can be compared.
    const auto left = [&about](const QWidget* widget) { return widget->mapTo(&about, QPoint()).x(); };
    QLabel* author = nullptr;
    // Found by its text, which begins in Chinese because this test leaves the language at its
    // default.
    for (QLabel* label : about.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("作者："))) author = label;
    ASSERT_NE(author, nullptr);
    auto* qt = about.findChild<QPushButton*>(QStringLiteral("about-reference-qt"));
    auto* docs = about.findChild<QPushButton*>(QStringLiteral("about-link-docs"));
    ASSERT_NE(qt, nullptr);
    ASSERT_NE(docs, nullptr);
    QLabel* address = nullptr;
    for (QLabel* label : about.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("https://www.qt.io/")) address = label;
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(left(qt), left(address));
    EXPECT_EQ(left(qt), left(author));
    // bottom() is the last row inside the widget: a link at y = 10 with height 20 ends at 29, and
    // an address may then start at 29 or lower. geometry() is relative to the parent, so link and
    // address must share one for this comparison to mean anything.
    EXPECT_LT(qt->geometry().bottom(), address->geometry().top() + 1) << "the address stands below its link";
    EXPECT_EQ(docs->mapTo(&about, QPoint()).y() > author->mapTo(&about, QPoint()).y(), true);
}

TEST(MessageToastTest, ShowsOnlyOnAScreenThatIsShown) {
    // This widget is never shown, so the message must create no label in it.
    QWidget hidden;
    showMessageToast(&hidden, QStringLiteral("已保存"));
    EXPECT_EQ(hidden.findChild<QLabel*>(QString::fromLatin1(kMessageToastName)), nullptr);
    QWidget shown;
    shown.resize(300, 200);
    shown.show();
    showMessageToast(&shown, QStringLiteral("一"));
    showMessageToast(&shown, QStringLiteral("二"));
    // A widget dismissed with deleteLater() stays a child of the window until its deferred delete
    // is handled, so the first toast could still be counted without this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto toasts = shown.findChildren<QLabel*>(QString::fromLatin1(kMessageToastName));
    // ASSERT rather than EXPECT, because the next line reads the first element.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0]->text(), QStringLiteral("二"));
}

}  // namespace
}  // namespace nuv
