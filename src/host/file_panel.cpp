/*
 * A file panel that keeps the reading and checking of folders off the GUI thread. FilePanel starts
 * coroutines which do the disk work on a thread pool and come back to the GUI thread with the
 * result; FolderEntriesModel then shows the listing and FolderEntriesView searches it by typed
 * letters. Navigation goes through goToFolder and showFolder, while the name field, the accept
 * button and an activated file end in takeTyped, which filters, navigates, refuses or finishes.
 * Results that come too late are recognised by generation counters: listingGeneration_ for reads
 * and arrangements, typedGeneration_ for typed paths.
 */
#include "host/file_panel.h"

#include "host/platform_backends.h"
#include "library/release_elsewhere.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeView>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>

namespace nuv {

namespace {

// Qt's own file dialog texts, translated by the Qt translation the host installs.
QString dialogText(const char* text) {
    // The texts are lookup keys in Qt's own translation contexts, so they must stay letter for
    // letter as Qt writes them, with their line breaks and ampersands; a text without a
    // translation comes back unchanged.
    return QCoreApplication::translate("QFileDialog", text);
}
QString modelText(const char* text) {
    return QCoreApplication::translate("QFileSystemModel", text);
}

// Shown while a folder is read; the program's own text, in the language of the default locale
// (the host sets it with the language in force).
QString readingText() {
    return QLocale().language() == QLocale::Chinese ? QStringLiteral("正在读取…")
                                                    : QStringLiteral("Reading…");
}

// rows holds indices into listing->entries in display order, so the two belong together and are
// swapped as one. With rows {4, 0} the first line shows entries[4].
struct Arranged {
    std::shared_ptr<const FolderListing> listing;
    std::vector<int> rows;
};

// What a typed path names, looked up off the GUI thread.
struct Looked {
    bool exists = false;
    bool folder = false;
    bool inFolder = false;  // the folder it would be in exists
};

}  // namespace

// The rows of one arranged listing; only the rows a view asks for are formatted.
class FolderEntriesModel final : public QAbstractTableModel {
  public:
    FolderEntriesModel(const PanelFileKinds& kinds, QObject* parent)
        : QAbstractTableModel(parent),
          folderIcon_(kinds.icon(QFileIconProvider::Folder)),
          fileIcon_(kinds.icon(QFileIconProvider::File)) {}
    ~FolderEntriesModel() override { releaseElsewhere(std::move(shown_.listing), entryCount()); }

    // The old listing is let go of on a worker: freeing a hundred thousand names takes a while.
    void show(Arranged arranged) {
        beginResetModel();
        std::swap(shown_, arranged);
        endResetModel();
        // After a mere rearrangement both hold the same listing, which the model still needs, so
        // there is nothing to free. The count is read before the move empties the pointer.
        if (arranged.listing != shown_.listing) {
            const auto count =
                static_cast<qsizetype>(arranged.listing ? arranged.listing->entries.size() : 0);
            releaseElsewhere(std::move(arranged.listing), count);
        }
        releaseElsewhere(std::move(arranged.rows), static_cast<qsizetype>(arranged.rows.size()));
    }
    const std::shared_ptr<const FolderListing>& listing() const { return shown_.listing; }
    // The null result for a row out of range also covers row -1, which an invalid QModelIndex has;
    // takeSelection() and activate() rely on it.
    const FolderEntry* entry(int row) const {
        if (row < 0 || row >= static_cast<int>(shown_.rows.size())) return nullptr;
        return &shown_.listing->entries[static_cast<size_t>(shown_.rows[static_cast<size_t>(row)])];
    }
    // The first row from `from` on, wrapping round, whose name starts with `prefix`; -1 if none.
    int findPrefix(const QString& prefix, int from) const {
        // With 5 rows and from = 3 the order is 3, 4, 0, 1, 2. from may equal the row count, as it
        // does when the last row is current, and then wraps to 0. With no rows the loop does not
        // run, so the remainder is never taken of zero.
        const int count = rowCount();
        for (int step = 0; step < count; ++step) {
            const int row = (from + step) % count;
            if (entry(row)->name.startsWith(prefix, Qt::CaseInsensitive)) return row;
        }
        return -1;
    }
    // Texts and the locale follow the language in force.
    void retranslate() {
        emit headerDataChanged(Qt::Horizontal, 0, kFolderColumns - 1);
        // Sizes and dates are not stored as text but formatted in data() with the default locale,
        // so announcing a change is enough to have them redrawn.
        if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kFolderColumns - 1));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: only the invisible root has rows, so a valid parent has none.
        return parent.isValid() ? 0 : static_cast<int>(shown_.rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kFolderColumns;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const FolderEntry* shown = index.isValid() ? entry(index.row()) : nullptr;
        if (shown == nullptr) return {};
        const auto column = static_cast<FolderColumn>(index.column());
        if (role == Qt::DecorationRole && column == FolderColumn::Name)
            return shown->folder ? folderIcon_ : fileIcon_;
        if (role == Qt::TextAlignmentRole && column == FolderColumn::Size) {
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        }
        if (role != Qt::DisplayRole) return {};
        switch (column) {
            case FolderColumn::Name:
                return shown->name;
            case FolderColumn::Size:
                return shown->folder ? QString() : QLocale().formattedDataSize(shown->size);
            case FolderColumn::Kind:
                return shown->kind;
            case FolderColumn::Modified:
                return QLocale().toString(shown->modified, QLocale::ShortFormat);
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) return {};
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        if (role != Qt::DisplayRole) return {};
        switch (static_cast<FolderColumn>(section)) {
            case FolderColumn::Name:
                return modelText("Name");
            case FolderColumn::Size:
                return modelText("Size");
            case FolderColumn::Kind:
                return modelText("Type");
            case FolderColumn::Modified:
                return modelText("Date Modified");
        }
        return {};
    }

  private:
    qsizetype entryCount() const {
        return shown_.listing ? static_cast<qsizetype>(shown_.listing->entries.size()) : 0;
    }

    QIcon folderIcon_;
    QIcon fileIcon_;
    Arranged shown_;
};

// The list of a folder's rows. Typing letters over it goes to the first name that starts with
// them, looked up in the listing itself: the stock search asks the model for every row's text.
class FolderEntriesView final : public QTreeView {
  public:
    FolderEntriesView(FolderEntriesModel* entries, QWidget* parent) : QTreeView(parent), entries_(entries) {
        setModel(entries);
    }

    void keyboardSearch(const QString& typed) override {
        if (typed.isEmpty() || entries_->rowCount() == 0) return;
        // Letters typed within the system's input interval add up to one prefix; after a longer
        // pause a new one starts. typedAt_ is restarted at each call, so the pause is counted from
        // the last letter.
        const bool fresh = !typedAt_.isValid() || typedAt_.elapsed() > QApplication::keyboardInputInterval();
        typedAt_.start();
        typed_ = fresh ? typed : typed_ + typed;
        // The same letter again walks through the names that start with it.
        const bool repeated = typed_.count(typed_.front()) == typed_.size();
        const QString prefix = repeated ? typed_.left(1) : typed_;
        const int current = std::max(currentIndex().row(), 0);
        // One letter, typed once or repeatedly, starts after the current row: b, b goes from the
        // first name in b to the next. A longer prefix such as ba starts at the current row, so a
        // name that already fits keeps the selection. Without a current row the search begins at
        // 0.
        const int row =
            entries_->findPrefix(prefix, repeated && currentIndex().isValid() ? current + 1 : current);
        if (row < 0) return;
        const QModelIndex found = entries_->index(row, 0);
        setCurrentIndex(found);
        scrollTo(found);
    }

  private:
    FolderEntriesModel* entries_;
    QString typed_;
    QElapsedTimer typedAt_;
};

namespace {

// Reads (or, with `listing` given, only arranges again) on the pool and shows the result unless
// the panel has gone or a newer read or arrangement has started meanwhile.
QCoro::Task<void> arrangeOnPool(QPointer<FilePanel> panel, FolderEntriesModel* model, quint64 generation,
                                std::shared_ptr<const std::atomic<quint64>> newest, QThreadPool* pool,
                                std::shared_ptr<const PanelFileKinds> kinds, QString folder,
                                FolderFilter filter, FolderArrangement arrangement,
                                std::shared_ptr<const FolderListing> listing,
                                std::function<void(bool shown)> done) {
    // The parameters are copies and the job copies them again, so the worker does not depend on
    // the panel. newest is shared for the same reason: the panel may be deleted while the folder
    // is still being read.
    QFuture<Arranged> working = QtConcurrent::run(pool, [=]() mutable {
        // A read that the user has moved on from stops early.
        const auto wanted = [&] { return newest->load() == generation; };
        if (!listing)
            listing = std::make_shared<const FolderListing>(readFolder(folder, filter, *kinds, wanted));
        // An overtaken read may be incomplete. newest only grows, so a read found unwanted here is
        // unwanted below as well and its listing is never shown.
        if (!wanted()) return Arranged{listing, {}};
        return Arranged{listing, arrangeFolder(*listing, arrangement)};
    });
    Arranged arranged = co_await working;
    // panel is tested first: model is its child and must not be touched once the panel is gone.
    const bool isNewest = panel && newest->load() == generation;
    if (isNewest) {
        model->show(std::move(arranged));
    } else {
        releaseElsewhere(std::move(arranged.listing), 4096);
    }
    // done runs for an overtaken job too, with false, so that reading_ is counted down once for
    // each start.
    if (panel) done(isNewest);
}

QCoro::Task<void> lookUpTyped(QPointer<FilePanel> panel, quint64 generation, const quint64* newest,
                              QThreadPool* pool, QString path, std::function<void(Looked)> then) {
    QFuture<Looked> looking = QtConcurrent::run(pool, [path] {
        const QFileInfo info(path);
        return Looked{info.exists(), info.isDir(), QFileInfo(info.absolutePath()).isDir()};
    });
    const Looked looked = co_await looking;
    // newest points to a member of the panel, so it may be read only after the panel is known to
    // exist. Unlike the listing counter it is read on the GUI thread alone and needs no atomic.
    if (!panel || *newest != generation) co_return;
    then(looked);
}

// Makes the folder `name` in `folder`; when `numbered`, the first of "name", "name 2", "name 3", …
// that is free, as the stock panel names new folders.
QCoro::Task<void> makeFolderOnPool(QPointer<FilePanel> panel, QThreadPool* pool, QString folder, QString name,
                                   bool numbered, std::function<void(bool made, QString path)> then) {
    QFuture<QString> making = QtConcurrent::run(pool, [folder, name, numbered] {
        const QDir parent(folder);
        // Numbers run up to 999 when numbered; otherwise only the plain name is tried. With "New
        // Folder" and "New Folder 2" present the result is "New Folder 3".
        for (int number = 1; number < (numbered ? 1000 : 2); ++number) {
            const QString candidate = number == 1 ? name : QStringLiteral("%1 %2").arg(name).arg(number);
            if (parent.exists(candidate)) continue;
            // A free name that cannot be made ends the search at once with an empty result, which
            // the callback gets as made = false, the same as when the names tried are all taken.
            return parent.mkdir(candidate) ? parent.filePath(candidate) : QString();
        }
        return QString();
    });
    const QString made = co_await making;
    if (!panel) co_return;
    then(!made.isEmpty(), made);
}

QToolButton* toolButton(QStyle::StandardPixmap icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon, nullptr, parent));
    button->setAutoRaise(true);
    return button;
}

QListWidgetItem* place(QListWidget* places, const QIcon& icon, const QString& text, const QString& folder) {
    // The list passed as parent takes the item in at its end and owns it. The folder travels in
    // UserRole, where the click handler reads it, so the text may change with the language.
    auto* item = new QListWidgetItem(icon, text, places);
    item->setData(Qt::UserRole, folder);
    item->setToolTip(folder);
    return item;
}

}  // namespace

FilePanel::FilePanel(Mode mode, const QString& folder, std::shared_ptr<QThreadPool> pool,
                     std::shared_ptr<const PanelFileKinds> kinds, QWidget* parent)
    : QDialog(parent),
      mode_(mode),
      pool_(std::move(pool)),
      kinds_(std::move(kinds)),
      listingGeneration_(std::make_shared<std::atomic<quint64>>(0)) {
    entries_ = new FolderEntriesModel(*kinds_, this);

    lookInLabel_ = new QLabel(this);
    lookIn_ = new QComboBox(this);
    lookIn_->setObjectName(QStringLiteral("lookInCombo"));
    lookIn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    backButton_ = toolButton(QStyle::SP_ArrowBack, this);
    backButton_->setObjectName(QStringLiteral("backButton"));
    forwardButton_ = toolButton(QStyle::SP_ArrowForward, this);
    forwardButton_->setObjectName(QStringLiteral("forwardButton"));
    upButton_ = toolButton(QStyle::SP_FileDialogToParent, this);
    upButton_->setObjectName(QStringLiteral("toParentButton"));
    newFolderButton_ = toolButton(QStyle::SP_FileDialogNewFolder, this);
    newFolderButton_->setObjectName(QStringLiteral("newFolderButton"));
    newFolderButton_->setVisible(mode_ != Mode::OpenFile);

    places_ = new QListWidget(this);
    places_->setObjectName(QStringLiteral("sidebar"));
    places_->setMinimumWidth(150);
    const QIcon folderIcon = kinds_->icon(QFileIconProvider::Folder);
    // Must stay the first item: its text is left empty here and filled by retranslate() through
    // item(0).
    place(places_, kinds_->icon(QFileIconProvider::Computer), QString(), QStringLiteral("/"));
    const QString home = QDir::homePath();
    place(places_, folderIcon, QFileInfo(home).fileName(), home);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && documents != home)
        place(places_, folderIcon, QFileInfo(documents).fileName(), documents);

    list_ = new FolderEntriesView(entries_, this);
    list_->setObjectName(QStringLiteral("treeView"));
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    // Every row has the same height, so a long list needs no measuring.
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = list_->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Set before sortIndicatorChanged is connected below, so it starts no arrangement.
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->resizeSection(1, 80);
    header->resizeSection(2, 120);
    header->resizeSection(3, 140);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(places_);
    splitter->addWidget(list_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({150, 600});

    nameLabel_ = new QLabel(this);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("fileNameEdit"));
    nameLabel_->setBuddy(name_);
    acceptButton_ = new QPushButton(this);
    acceptButton_->setObjectName(QStringLiteral("acceptButton"));
    cancelButton_ = new QPushButton(this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    // Return belongs to the field and the list, each with its own meaning; no default button.
    for (QPushButton* button : {acceptButton_, cancelButton_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("panelStatus"));
    status_->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(lookInLabel_);
    top->addWidget(lookIn_, 1);
    for (QToolButton* button : {backButton_, forwardButton_, upButton_, newFolderButton_})
        top->addWidget(button);
    auto* grid = new QGridLayout(this);
    grid->addLayout(top, 0, 0, 1, 3);
    grid->addWidget(splitter, 1, 0, 1, 3);
    grid->addWidget(nameLabel_, 2, 0);
    grid->addWidget(name_, 2, 1);
    grid->addWidget(acceptButton_, 2, 2);
    grid->addWidget(status_, 3, 0, 1, 2);
    grid->addWidget(cancelButton_, 3, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    connect(backButton_, &QToolButton::clicked, this, [this] {
        // The two stacks trade places with the shown folder. With back_ = A, B and C shown, Back
        // leaves back_ = A and forward_ = C and shows B. remember is false so that showFolder()
        // does not push C onto back_ as well.
        if (back_.isEmpty()) return;
        forward_.push_back(folder_);
        showFolder(back_.takeLast(), false);
    });
    connect(forwardButton_, &QToolButton::clicked, this, [this] {
        if (forward_.isEmpty()) return;
        back_.push_back(folder_);
        showFolder(forward_.takeLast(), false);
    });
    connect(upButton_, &QToolButton::clicked, this, [this] { goToFolder(QStringLiteral("..")); });
    connect(newFolderButton_, &QToolButton::clicked, this, &FilePanel::makeFolder);
    // activated comes from the user's choice alone, not from the refilling in showFolder(), so the
    // two do not call each other in a circle.
    connect(lookIn_, &QComboBox::activated, this,
            [this](int index) { goToFolder(lookIn_->itemData(index).toString()); });
    connect(places_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { goToFolder(item->data(Qt::UserRole).toString()); });
    list_->installEventFilter(this);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QTreeView::customContextMenuRequested, this, &FilePanel::showMenu);
    connect(list_, &QTreeView::activated, this, [this](const QModelIndex& index) { activate(index.row()); });
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { takeSelection(); });
    // Clicking a header moves the indicator; the signal's column number is used directly as the
    // FolderColumn value. Only the order changes, so a listing already in memory is arranged again
    // without reading the folder.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        arrangement_.column = static_cast<FolderColumn>(column);
        arrangement_.descending = order == Qt::DescendingOrder;
        arrange();
    });
    connect(name_, &QLineEdit::returnPressed, this, &FilePanel::takeTyped);
    connect(acceptButton_, &QPushButton::clicked, this, &FilePanel::takeTyped);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    retranslate();
    showFolder(folder.isEmpty() ? QDir::currentPath() : folder, false);
    name_->setFocus();
}

FilePanel::~FilePanel() = default;

void FilePanel::setFileName(const QString& name) {
    name_->setText(name);
    name_->selectAll();
}

void FilePanel::goToFolder(const QString& folder) {
    // The comparison is between cleaned paths, so choosing the folder already shown changes
    // nothing and keeps the forward history. A real move drops it, since the folders in it no
    // longer follow from the new place.
    const QString target = resolve(folder);
    if (target == folder_) return;
    forward_.clear();
    showFolder(target, true);
}

int FilePanel::shownRows() const {
    return entries_->rowCount();
}

// The stock panel's keys over the list: Backspace and Alt+Up go to the folder above, Alt+Left and
// Alt+Right back and forward.
bool FilePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool alt = key->modifiers() == Qt::AltModifier;
        QToolButton* button = nullptr;
        if ((key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) ||
            (alt && key->key() == Qt::Key_Up)) {
            button = upButton_;
        } else if (alt && key->key() == Qt::Key_Left) {
            button = backButton_;
        } else if (alt && key->key() == Qt::Key_Right) {
            button = forwardButton_;
        }
        if (button != nullptr) {
            // click() runs the same handler as the mouse. A disabled button does nothing, but the
            // key is still consumed, so the list does not take it for its own use.
            if (button->isEnabled()) button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FilePanel::changeEvent(QEvent* event) {
    // Qt sends LanguageChange when a translator is installed or removed, so an open panel changes
    // its language in place.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void FilePanel::retranslate() {
    setWindowTitle(dialogText(mode_ == Mode::OpenFile   ? "Open"
                              : mode_ == Mode::SaveFile ? "Save As"
                                                        : "Find Directory"));
    lookInLabel_->setText(dialogText("Look in:"));
    backButton_->setToolTip(dialogText("Back"));
    forwardButton_->setToolTip(dialogText("Forward"));
    upButton_->setToolTip(dialogText("Parent Directory"));
    newFolderButton_->setToolTip(dialogText("Create New Folder"));
    places_->item(0)->setText(modelText("Computer"));
    nameLabel_->setText(dialogText(mode_ == Mode::ChooseFolder ? "Directory:" : "File &name:"));
    acceptButton_->setText(dialogText(mode_ == Mode::OpenFile   ? "&Open"
                                      : mode_ == Mode::SaveFile ? "&Save"
                                                                : "&Choose"));
    cancelButton_->setText(QCoreApplication::translate("QPlatformTheme", "Cancel"));
    entries_->retranslate();
    // listFolder() later compares the status with readingText() in the language then in force.
    // Were the old text left here, it would not match and would stay after the read.
    if (isReading()) status_->setText(readingText());
}

void FilePanel::showFolder(const QString& folder, bool remember) {
    // The old folder goes onto back_ before folder_ is overwritten. On the first call folder_ is
    // still empty and nothing is kept.
    if (remember && !folder_.isEmpty()) back_.push_back(folder_);
    folder_ = folder;
    backButton_->setEnabled(!back_.isEmpty());
    forwardButton_->setEnabled(!forward_.isEmpty());
    upButton_->setEnabled(folder_ != QStringLiteral("/"));
    // The folder and the folders above it, as the stock panel's "look in" list shows them.
    lookIn_->clear();
    // For /home/a this adds /home/a, /home and /. The text is in native form, but the data keeps
    // the plain path that goToFolder() takes. The loop ends at the root, where the folder above is
    // the same.
    for (QString at = folder_;;) {
        lookIn_->addItem(kinds_->icon(QFileIconProvider::Folder), QDir::toNativeSeparators(at), at);
        const QString above = QFileInfo(at).absolutePath();
        if (above == at || at == QStringLiteral("/")) break;
        at = above;
    }
    lookIn_->setCurrentIndex(0);
    // The list empties at once; the new folder's rows follow when read.
    entries_->show({});
    listFolder();
}

void FilePanel::listFolder() {
    // reading_ counts the jobs under way. A second folder chosen during a read makes it 2; the
    // overtaken read ends with shown = false, brings it back to 1 and leaves the status to the
    // newer one.
    ++reading_;
    status_->setText(readingText());
    const quint64 generation = ++*listingGeneration_;
    // The coroutine starts running at once and goes on after this local task object is destroyed,
    // as QCoro does not cancel it. The filter and the arrangement are passed as they are now;
    // later changes start a new job.
    QCoro::Task<void> reading = arrangeOnPool(
        this, entries_, generation, listingGeneration_, pool_.get(), kinds_, folder_,
        FolderFilter{mode_ == Mode::ChooseFolder, showHidden_}, arrangement_, nullptr, [this](bool shown) {
            --reading_;
            if (!shown) return;
            const auto& listing = entries_->listing();
            // A refusal given meanwhile stays.
            if (status_->text() == readingText()) status_->clear();
            if (listing && !listing->found) {
                refuse(dialogText(
                           "%1\nDirectory not found.\nPlease verify the correct directory name was given.")
                           .arg(folder_));
            }
            list_->scrollToTop();
        });
}

void FilePanel::arrange() {
    std::shared_ptr<const FolderListing> listing = entries_->listing();
    if (!listing) return listFolder();  // still reading: the read arranges as it is now asked
    ++reading_;
    // Uses the same counter as the reads, so of several quick sort clicks only the last is shown,
    // and a folder change overtakes an arrangement. The empty filter below goes unused, since a
    // listing is given.
    const quint64 generation = ++*listingGeneration_;
    QCoro::Task<void> arranging =
        arrangeOnPool(this, entries_, generation, listingGeneration_, pool_.get(), kinds_, folder_,
                      FolderFilter{}, arrangement_, std::move(listing), [this](bool) { --reading_; });
}

QString FilePanel::resolve(const QString& typed) const {
    // In /home/a, ../b becomes /home/b, and ~/x becomes the home folder plus /x; ~name is taken as
    // an ordinary name. cleanPath() works on the text alone and does not touch the disk, so this
    // may run on the GUI thread.
    QString path = typed;
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    if (!QDir::isAbsolutePath(path)) path = folder_ + QLatin1Char('/') + path;
    return QDir::cleanPath(path);
}

void FilePanel::takeTyped() {
    // The order decides the meaning: nothing typed, then a wildcard pattern, then a path. Only the
    // path needs a look at the disk, so its outcome arrives later in the callback.
    const QString typed = name_->text();
    status_->clear();
    if (typed.trimmed().isEmpty()) {
        // The folder panel chooses the folder shown; the others wait for a name.
        if (mode_ == Mode::ChooseFolder) finish(folder_);
        return;
    }
    const QStringList patterns = wildcardPatterns(typed);
    if (!patterns.isEmpty()) {
        // The patterns become part of arrangement_ and the field keeps its text. Later reads and
        // sortings get the same patterns until others are typed.
        arrangement_.patterns = patterns;
        arrange();
        return;
    }
    const QString path = resolve(typed);
    // If the user confirms another path before the answer, the counter has moved on and the
    // earlier answer is dropped.
    const quint64 generation = ++typedGeneration_;
    QCoro::Task<void> looking =
        lookUpTyped(this, generation, &typedGeneration_, pool_.get(), path, [this, path](Looked looked) {
            if (looked.folder) {
                if (mode_ == Mode::ChooseFolder) return finish(path);
                name_->clear();
                return goToFolder(path);
            }
            switch (mode_) {
                case Mode::OpenFile:
                    if (looked.exists) return finish(path);
                    return refuse(
                        dialogText("%1\nFile not found.\nPlease verify the correct file name was given.")
                            .arg(QFileInfo(path).fileName()));
                case Mode::ChooseFolder:
                    return refuse(
                        dialogText(
                            "%1\nDirectory not found.\nPlease verify the correct directory name was given.")
                            .arg(path));
                case Mode::SaveFile:
                    break;
            }
            // Only the save panel gets here: the other modes have returned. A new file needs an
            // existing folder, and a missing one is not created.
            if (!looked.inFolder) {
                return refuse(
                    dialogText(
                        "%1\nDirectory not found.\nPlease verify the correct directory name was given.")
                        .arg(QFileInfo(path).absolutePath()));
            }
            if (!looked.exists) return finish(path);
            // An existing file is replaced only when the user says so; asked without a loop of its own.
            auto* asking = new QMessageBox(
                QMessageBox::Warning, windowTitle(),
                dialogText("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
                QMessageBox::Yes | QMessageBox::No, this);
            // No is the default, so pressing Return does not replace the file. Any answer but Yes
            // leaves the panel open with the name in the field.
            asking->setDefaultButton(QMessageBox::No);
            asking->setWindowModality(Qt::WindowModal);
            asking->setAttribute(Qt::WA_DeleteOnClose);
            connect(asking, &QMessageBox::finished, this, [this, path](int answer) {
                if (answer == QMessageBox::Yes) finish(path);
            });
            asking->open();
        });
}

void FilePanel::activate(int row) {
    const FolderEntry* entry = entries_->entry(row);
    if (entry == nullptr) return;
    const QString path = resolve(entry->name);
    if (entry->folder) return goToFolder(path);
    // A file goes through the field and takeTyped(), so activating one in the save panel also
    // brings up the question before replacing.
    name_->setText(entry->name);
    takeTyped();
}

void FilePanel::takeSelection() {
    const FolderEntry* entry = entries_->entry(list_->currentIndex().row());
    if (entry == nullptr) return;
    // Files name the file to open or save; in the folder panel a folder names the choice.
    if (entry->folder == (mode_ == Mode::ChooseFolder)) name_->setText(entry->name);
}

// The list's menu: hidden files shown or not, and a new folder where folders may be made. Shown
// without a loop of its own.
void FilePanel::showMenu(const QPoint& at) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* hidden = menu->addAction(dialogText("Show &hidden files"));
    hidden->setObjectName(QStringLiteral("qt_show_hidden_action"));
    hidden->setCheckable(true);
    hidden->setChecked(showHidden_);
    // Connected after setChecked(), so that showing the current state does not start a read.
    connect(hidden, &QAction::toggled, this, [this](bool shown) {
        showHidden_ = shown;
        // The hidden setting belongs to the filter used while reading, so the toggle needs a new
        // read, not just an arrangement. Emptying the model first also makes a sort during that
        // read fall back to listFolder().
        entries_->show({});
        listFolder();
    });
    if (mode_ != Mode::OpenFile) {
        QAction* folder = menu->addAction(dialogText("&New Folder"));
        folder->setObjectName(QStringLiteral("qt_new_folder_action"));
        connect(folder, &QAction::triggered, this, &FilePanel::makeFolder);
    }
    // The position is in the coordinates of the viewport, not of the list with its header, so it
    // is mapped from there.
    menu->popup(list_->viewport()->mapToGlobal(at));
}

void FilePanel::makeFolder() {
    auto* asking = new QInputDialog(this);
    asking->setWindowTitle(dialogText("Create New Folder"));
    asking->setLabelText(modelText("Name"));
    asking->setTextValue(dialogText("New Folder"));
    asking->setWindowModality(Qt::WindowModal);
    asking->setAttribute(Qt::WA_DeleteOnClose);
    connect(asking, &QInputDialog::textValueSelected, this, [this](const QString& chosen) {
        const QString name = chosen.trimmed();
        // The name must be one path component: a slash would reach into another folder, and "."
        // and ".." already name existing ones.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QStringLiteral(".") ||
            name == QStringLiteral("..")) {
            return refuse(modelText("Invalid filename"));
        }
        // Only the suggested name, left as it is, gets a number when taken; a name of the user's
        // own that exists is refused.
        const bool numbered = name == dialogText("New Folder");
        QCoro::Task<void> making =
            makeFolderOnPool(this, pool_.get(), folder_, name, numbered, [this](bool made, QString path) {
                if (!made)
                    return refuse(dialogText("Create New Folder") + QStringLiteral(": ") +
                                  modelText("Invalid filename"));
                // The new folder is where the user goes on.
                goToFolder(path);
            });
    });
    asking->open();
}

void FilePanel::finish(const QString& path) {
    // Set first: accept() closes the panel and emits its signals at once, and a handler may want
    // the choice then.
    chosen_ = path;
    accept();
}

// Qt's texts come in lines; one line keeps the panel's layout from jumping.
void FilePanel::refuse(const QString& text) {
    status_->setText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

}  // namespace nuv
