#include "host/file_panel.h"
#include "host/folder_listing.h"
#include "host/platform_backends.h"

#include <gtest/gtest.h>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>

#include <optional>
#include <vector>

namespace nuv {
namespace {

constexpr int kWaitMs = 30000;
using Answers = std::vector<std::optional<QString>>;

void makeFiles(const QString& folder, const QStringList& names) {
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write("{}");
    }
}

// The panel open on `window` once it shows its folder's rows.
FilePanel* shownPanel(QWidget& window) {
    FilePanel* panel = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            panel = window.findChild<FilePanel*>();
            return panel != nullptr && panel->isVisible() && !panel->isReading();
        },
        kWaitMs);
    return shown ? panel : nullptr;
}

bool listed(FilePanel* panel) {
    return QTest::qWaitFor([&] { return !panel->isReading(); }, kWaitMs);
}

QLineEdit* nameField(FilePanel* panel) {
    return panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Types into the name field as a user does and presses Return.
void typeName(FilePanel* panel, const QString& text) {
    QLineEdit* field = nameField(panel);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

QStringList shownNames(FilePanel* panel) {
    auto* list = panel->findChild<QTreeView*>(QStringLiteral("treeView"));
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        names << list->model()->index(row, 0).data().toString();
    return names;
}

void clickRow(FilePanel* panel, int row, bool twice = false) {
    auto* list = panel->findChild<QTreeView*>(QStringLiteral("treeView"));
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index, QAbstractItemView::PositionAtCenter);
    QPoint at;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        at = list->visualRect(index).center();
        return list->viewport()->rect().contains(at) && list->indexAt(at) == index;
    }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// A folder of ten thousand files is listed whole, folders first and names in reading order, and
// the file clicked far down the list is the one returned. The next panel without a start folder
// opens where this one ended; Escape cancels it.
TEST(FilePanelTest, ListsALargeFolderAndReturnsThePickedFile) {
    QTemporaryDir folder;
    QStringList names;
    for (int i = 1; i <= 10000; ++i) names << QStringLiteral("f%1.json").arg(i);
    makeFiles(folder.path(), names);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));

    QWidget window;
    window.show();
    QtFilePanels panels;
    Answers answers;
    panels.chooseFile(&window, [&](std::optional<QString> path) { answers.push_back(std::move(path)); });
    FilePanel* panel = shownPanel(window);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(hasOpenFilePanel(&window));
    typeName(panel, folder.path());  // a folder's path goes there
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel->folder() == folder.path() && !panel->isReading(); }, kWaitMs));
    EXPECT_TRUE(nameField(panel)->text().isEmpty());
    const QStringList shown = shownNames(panel);
    ASSERT_EQ(shown.size(), 10001);
    EXPECT_EQ(shown.mid(0, 4), (QStringList{"sub", "f1.json", "f2.json", "f3.json"}));
    EXPECT_EQ(shown.last(), QStringLiteral("f10000.json"));

    clickRow(panel, 9876);
    EXPECT_EQ(nameField(panel)->text(), QStringLiteral("f9876.json"));
    QTest::keyClick(nameField(panel), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, kWaitMs));
    EXPECT_EQ(answers, Answers{folder.filePath(QStringLiteral("f9876.json"))});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<FilePanel*>() == nullptr; }));

    answers.clear();
    panels.chooseFile(&window, [&](std::optional<QString> path) { answers.push_back(std::move(path)); });
    panel = shownPanel(window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->folder(), folder.path());
    // Double-clicking a folder opens it; a name that is not there is refused and nothing answers.
    clickRow(panel, 0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->folder() == folder.filePath("sub"); }, kWaitMs));
    typeName(panel, QStringLiteral("missing.json"));
    auto* status = panel->findChild<QLabel*>(QStringLiteral("panelStatus"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return status->text().contains(QStringLiteral("missing.json")); }, kWaitMs));
    EXPECT_TRUE(answers.empty());
    QTest::keyClick(panel, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, kWaitMs));
    EXPECT_EQ(answers, Answers{std::nullopt});
}

// The save panel offers the name it was given and returns it in its folder; an existing file is
// replaced only once the user says so; a name in a folder that is not there is refused; a folder's
// name goes there; a wildcard filters the list.
TEST(FilePanelTest, SaveNameIsReturnedAndReplacingAsksFirst) {
    QTemporaryDir folder;
    makeFiles(folder.path(), {"old.json", "notes.txt"});
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    QWidget window;
    window.show();
    QtFilePanels panels;
    Answers answers;
    const auto save = [&](const QString& name) {
        answers.clear();
        panels.chooseSavePath(&window, folder.path(), name,
                              [&](std::optional<QString> path) { answers.push_back(std::move(path)); });
        return shownPanel(window);
    };

    FilePanel* panel = save(QStringLiteral("new.json"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(nameField(panel)->text(), QStringLiteral("new.json"));
    EXPECT_EQ(shownNames(panel), (QStringList{"sub", "notes.txt", "old.json"}));
    QTest::keyClick(nameField(panel), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, kWaitMs));
    EXPECT_EQ(answers, Answers{folder.filePath(QStringLiteral("new.json"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<FilePanel*>() == nullptr; }));

    panel = save(QStringLiteral("old.json"));
    ASSERT_NE(panel, nullptr);
    const auto answerReplace = [&](QMessageBox::StandardButton button) {
        QTest::keyClick(nameField(panel), Qt::Key_Return);
        QMessageBox* asking = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QMessageBox* box : panel->findChildren<QMessageBox*>()) {
                    if (box->isVisible()) asking = box;
                }
                return asking != nullptr;
            },
            kWaitMs));
        if (asking) asking->button(button)->click();
    };
    answerReplace(QMessageBox::No);
    QTest::qWait(50);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(panel->isVisible());
    answerReplace(QMessageBox::Yes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, kWaitMs));
    EXPECT_EQ(answers, Answers{folder.filePath(QStringLiteral("old.json"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<FilePanel*>() == nullptr; }));

    panel = save(QStringLiteral("missing/x.json"));
    ASSERT_NE(panel, nullptr);
    QTest::keyClick(nameField(panel), Qt::Key_Return);
    auto* status = panel->findChild<QLabel*>(QStringLiteral("panelStatus"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return status->text().contains(folder.filePath("missing")); }, kWaitMs));
    typeName(panel, QStringLiteral("*.JSON"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shownNames(panel) == QStringList{"sub", "old.json"};
        },
        kWaitMs));
    typeName(panel, QStringLiteral("sub"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel->folder() == folder.filePath("sub") && listed(panel); }, kWaitMs));
    typeName(panel, QStringLiteral("x.json"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, kWaitMs));
    EXPECT_EQ(answers, Answers{folder.filePath(QStringLiteral("sub/x.json"))});
}

// The folder panel lists folders only and chooses the folder shown, or the folder selected; its
// list's menu shows hidden folders; a new folder is made where the panel is and shown.
TEST(FilePanelTest, FolderPanelChoosesAndMakesFolders) {
    QTemporaryDir folder;
    makeFiles(folder.path(), {"a.json"});
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("b")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral(".h")));
    QWidget window;
    window.show();
    QtFilePanels panels;
    Answers answers;
    const auto choose = [&] {
        answers.clear();
        panels.chooseFolder(&window, folder.path(),
                            [&](std::optional<QString> path) { answers.push_back(std::move(path)); });
        return shownPanel(window);
    };

    FilePanel* panel = choose();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(shownNames(panel), QStringList{"b"});
    QWidget* viewport = panel->findChild<QTreeView*>(QStringLiteral("treeView"))->viewport();
    QContextMenuEvent asked(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(viewport, &asked);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = panel->findChild<QMenu*>()) && menu->isVisible(); }));
    menu->findChild<QAction*>(QStringLiteral("qt_show_hidden_action"))->trigger();
    menu->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(panel) && shownNames(panel).size() == 2; }, kWaitMs));
    EXPECT_TRUE(shownNames(panel).contains(QStringLiteral(".h")));
    panel->findChild<QPushButton*>(QStringLiteral("acceptButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, kWaitMs));
    EXPECT_EQ(answers, Answers{folder.path()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<FilePanel*>() == nullptr; }));

    panel = choose();
    ASSERT_NE(panel, nullptr);
    panel->findChild<QToolButton*>(QStringLiteral("newFolderButton"))->click();
    QInputDialog* asking = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (asking = panel->findChild<QInputDialog*>()) && asking->isVisible(); }));
    asking->setTextValue(QStringLiteral("made"));
    asking->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->folder() == folder.filePath("made") && listed(panel); },
                                kWaitMs));
    EXPECT_TRUE(QFileInfo(folder.filePath("made")).isDir());
    // Back, as the stock panel's keys over the list go.
    auto* list = panel->findChild<QTreeView*>(QStringLiteral("treeView"));
    QTest::keyClick(list, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->folder() == folder.path() && listed(panel); }, kWaitMs));
    QTest::keyClick(list, Qt::Key_Right, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->folder() == folder.filePath("made") && listed(panel); },
                                kWaitMs));
    QTest::keyClick(list, Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->folder() == folder.path() && listed(panel); }, kWaitMs));
    EXPECT_EQ(shownNames(panel), (QStringList{"b", "made"}));  // hidden again in a new panel
    clickRow(panel, 0);
    EXPECT_EQ(nameField(panel)->text(), QStringLiteral("b"));
    panel->findChild<QPushButton*>(QStringLiteral("acceptButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, kWaitMs));
    EXPECT_EQ(answers, Answers{folder.filePath(QStringLiteral("b"))});
}

// A panel that goes away with its window answers once, with nothing.
TEST(FilePanelTest, APanelGoneWithItsWindowAnswersNothingOnce) {
    QtFilePanels panels;
    auto* doomed = new QWidget;
    doomed->show();
    Answers answers;
    panels.chooseFile(doomed, [&](std::optional<QString> path) { answers.push_back(std::move(path)); });
    ASSERT_NE(shownPanel(*doomed), nullptr);
    EXPECT_TRUE(hasOpenFilePanel(doomed));
    delete doomed;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, kWaitMs));
    QTest::qWait(20);
    EXPECT_EQ(answers, Answers{std::nullopt});
}

// Arranging: folders first, names in reading order without regard to case, other columns broken
// by name, descending the whole order reversed, wildcards on files only.
TEST(FolderListingTest, ArrangesByColumnAndFiltersByWildcards) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    FolderListing listing;
    listing.readable = true;
    const auto add = [&](const char* name, bool folder, qint64 size, int minutes, const char* kind) {
        listing.entries.push_back(
            {QString::fromUtf8(name), QString::fromLatin1(kind), at.addSecs(minutes * 60), size, folder});
    };
    add("b10.json", false, 5, 3, "JSON");
    add("B2.png", false, 9, 1, "PNG");
    add("a", true, 0, 9, "Folder");
    add("z.txt", false, 5, 2, "Text");
    add("c1", true, 0, 0, "Folder");
    const auto names = [&](const FolderArrangement& arrangement) {
        QStringList out;
        for (const int i : arrangeFolder(listing, arrangement))
            out << listing.entries[static_cast<size_t>(i)].name;
        return out;
    };
    const struct {
        FolderArrangement arrangement;
        QStringList expected;
    } cases[] = {
        {{}, {"a", "c1", "B2.png", "b10.json", "z.txt"}},
        {{FolderColumn::Name, true, {}}, {"z.txt", "b10.json", "B2.png", "c1", "a"}},
        {{FolderColumn::Size, false, {}}, {"a", "c1", "b10.json", "z.txt", "B2.png"}},
        {{FolderColumn::Kind, false, {}}, {"a", "c1", "b10.json", "B2.png", "z.txt"}},
        {{FolderColumn::Modified, false, {}}, {"c1", "a", "B2.png", "z.txt", "b10.json"}},
        {{FolderColumn::Name, false, {"*.JSON", "?.txt"}}, {"a", "c1", "b10.json", "z.txt"}},
        {{FolderColumn::Name, false, {"b*"}}, {"a", "c1", "B2.png", "b10.json"}},
    };
    for (const auto& one : cases)
        EXPECT_EQ(names(one.arrangement), one.expected) << one.expected.join(' ').toStdString();

    EXPECT_EQ(wildcardPatterns(QStringLiteral("*.json  *.txt")), (QStringList{"*.json", "*.txt"}));
    EXPECT_EQ(wildcardPatterns(QStringLiteral("a?.json")), QStringList{"a?.json"});
    EXPECT_TRUE(wildcardPatterns(QStringLiteral("plain name.json")).isEmpty());
}

// Reading leaves out hidden entries unless asked, names kinds from the suffix and, for the folder
// panel, lists folders only; a folder that is not there is not found.
TEST(FolderListingTest, ReadsWhatThePanelShows) {
    QTemporaryDir folder;
    makeFiles(folder.path(), {"a.json", ".hidden", "b"});
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral(".secret")));
    const PanelFileKinds kinds;
    const auto names = [](const FolderListing& listing) {
        QStringList out;
        for (const FolderEntry& entry : listing.entries) out << entry.name;
        out.sort();
        return out;
    };
    const FolderListing all = readFolder(folder.path() + QStringLiteral("/./"), {}, kinds);
    EXPECT_TRUE(all.found && all.readable);
    EXPECT_EQ(all.folder, folder.path());
    EXPECT_EQ(names(all), (QStringList{"a.json", "b", "sub"}));
    for (const FolderEntry& entry : all.entries) {
        EXPECT_EQ(entry.folder, entry.name == QStringLiteral("sub"));
        EXPECT_EQ(entry.kind, kinds.type(QFileInfo(folder.filePath(entry.name))));
        if (!entry.folder) {
            EXPECT_EQ(entry.size, 2);
        }
    }
    EXPECT_EQ(names(readFolder(folder.path(), {.foldersOnly = true}, kinds)), QStringList{"sub"});
    EXPECT_EQ(names(readFolder(folder.path(), {.hidden = true}, kinds)),
              (QStringList{".hidden", ".secret", "a.json", "b", "sub"}));
    const FolderListing missing = readFolder(folder.filePath(QStringLiteral("nothing")), {}, kinds);
    EXPECT_FALSE(missing.found || missing.readable);
    EXPECT_TRUE(missing.entries.empty());
}

// Kinds come from the name's suffix alone, as the stock provider names them for files whose content
// agrees; content is never read, so a file without a suffix is of the unknown kind whatever it holds.
TEST(PanelFileKindsTest, KindsComeFromTheSuffixAloneAndIconsAreGeneric) {
    QTemporaryDir folder;
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const struct {
        const char* name;
        QByteArray content;
    } files[] = {{"a.json", "{\"a\": 1}"}, {"b.png", png},          {"notes.txt", "plain"},
                 {"Photo.JPG", "x"},       {"archive.tar.gz", "x"}, {"picture", png}};
    for (const auto& made : files) {
        QFile file(folder.filePath(QString::fromLatin1(made.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(made.content);
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    const auto info = [&](const char* name) { return QFileInfo(folder.filePath(QString::fromLatin1(name))); };

    const PanelFileKinds kinds;
    const QFileIconProvider stock;
    for (const char* name : {"a.json", "b.png", "notes.txt", "Photo.JPG", "archive.tar.gz", "sub"}) {
        EXPECT_EQ(kinds.type(info(name)), stock.type(info(name))) << name;
        // Asked again, from the remembered suffix.
        EXPECT_EQ(kinds.type(info(name)), stock.type(info(name))) << name;
    }
    EXPECT_NE(kinds.type(info("a.json")), kinds.type(info("b.png")));
    const QMimeType unknown = QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"));
    EXPECT_EQ(kinds.type(info("picture")), unknown.comment());
    EXPECT_NE(stock.type(info("picture")), unknown.comment());

    const auto pixels = [](const QIcon& icon) { return icon.pixmap(16).toImage(); };
    EXPECT_EQ(pixels(kinds.icon(info("b.png"))), pixels(kinds.icon(QFileIconProvider::File)));
    EXPECT_EQ(pixels(kinds.icon(info("sub"))), pixels(kinds.icon(QFileIconProvider::Folder)));
    EXPECT_EQ(kinds.options(), QFileIconProvider::DontUseCustomDirectoryIcons);
}

}  // namespace
}  // namespace nuv
