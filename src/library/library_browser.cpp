// The archive browser itself: its inputs, its events and the rebuild that fills the current
// layout from the model.
#include "library/library_browser.h"

#include <algorithm>

#include "library/library_browser_parts.h"
#include "library/library_document_reads.h"

#include "editor/formation_preview.h"
#include "library/archive_filter_dialog.h"
#include "library/formation_thumbnail.h"
#include "library/library_filter_controls.h"
#include "library/library_signs.h"
#include "library/library_widgets.h"
#include "platform/app_language.h"
#include "platform/user_failure.h"
#include "widgets/app_dropdown.h"
#include "widgets/message_toast.h"
#include "widgets/screen_fit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>


namespace nuv {

using namespace browser;

// --- browser

LibraryBrowser::LibraryBrowser(AppLanguage& language, OriginalAssets& assets, LibraryBrowserInputs inputs,
                               LibraryBrowserCallbacks callbacks, FormationThumbnailCache* thumbnails,
                               QWidget* parent)
    : QWidget(parent),
      language_(&language),
      assets_(&assets),
      thumbnails_(thumbnails),
      reads_(new LibraryDocumentReads(this)),
      model_(new LibraryBrowserModel(std::move(inputs), this)),
      controller_(new LibraryBrowserController(language, *model_, std::move(callbacks), this)) {
    setObjectName(QStringLiteral("library-browser"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kPage);
    palette.setColor(QPalette::Highlight, kSeed);
    palette.setColor(QPalette::Button, QColor(0xFA, 0xFC, 0xF7));
    setPalette(palette);
    setAutoFillBackground(true);
    QFont font = this->font();
    font.setPointSize(12);
    setFont(font);
    bodyLayout_ = new QVBoxLayout(this);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    // The width decides the layout, so a wide layout's minimum must not hold the browser wide.
    bodyLayout_->setSizeConstraint(QLayout::SetNoConstraint);
    controller_->setMessages([this](const QString& text) { showMessageToast(this, text); });
    // refresh returns at once while built_ is false, so a change reported before the first build
    // has no effect; rebuildAll reads the model's state itself.
    connect(model_, &LibraryBrowserModel::changed, this, &LibraryBrowser::refresh);
    // The width is only the widget's starting one here. resizeEvent chooses again when the real
    // width arrives and rebuilds if the layout differs.
    layout_ = LibraryLayout::at(width(), controller_->isPicker());
    rebuildAll();
}

LibraryBrowser::~LibraryBrowser() = default;

QString LibraryBrowser::say(const QString& source) const {
    // Without a language object the source text is shown as it stands.
    return language_ ? language_->text(source) : source;
}

QAbstractScrollArea* LibraryBrowser::listScroll() const {
    // Callers must expect null: the other layouts do not offer their list here.
    return layout_.kind == LibraryLayout::Kind::Narrow ? results_ : nullptr;
}

void LibraryBrowser::setInputs(LibraryBrowserInputs inputs) {
    // A large library is summarised off the GUI thread; the model says when it took the inputs.
    model_->setInputs(std::move(inputs));
}

void LibraryBrowser::showExportProgress(int done, int total) {
    // Progress that arrives after the export has ended is dropped, so it cannot overwrite the
    // label that refreshChrome has put back. export_ is null in a layout without that button.
    if (!export_ || !model_->state().exporting) return;
    // A share, not "done/total": the count of a large export does not fit the toolbox's header.
    const int percent = total > 0 ? static_cast<int>(std::clamp<qint64>(qint64(done) * 100 / total, 0, 100)) : 0;
    // With 1 of 3 done the label ends in " 33%", as the division rounds down. An unknown total of
    // 0 shows 0%, and a count beyond the total stays at 100%. The product is formed in 64 bits
    // because an int would overflow from about 21 million items.
    export_->setText(say(QStringLiteral("正在导出…")) + QStringLiteral(" %1%").arg(percent));
}

void LibraryBrowser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The widgets are replaced only when the width leads to a different layout; a resize within
    // the same one is left to Qt's layouts.
    const LibraryLayout next = LibraryLayout::at(width(), controller_->isPicker());
    if (next != layout_) {
        layout_ = next;
        rebuildAll();
    }
}

void LibraryBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        // Set before the call, so a further show event, even one that comes from inside
        // firstShown, does not repeat it.
        shownOnce_ = true;
        model_->firstShown();
    }
}

void LibraryBrowser::changeEvent(QEvent* event) {
    // Texts are translated while the widgets are built, so a new language means building them
    // again. built_ keeps out an event that arrives before the first build.
    if (event->type() == QEvent::LanguageChange && built_) rebuildAll();
    QWidget::changeEvent(event);
}

void LibraryBrowser::rebuildAll() {
    // The pointers cleared below lead into the old body. They must be null before a builder runs,
    // because each builder sets only what its layout has and the refresh code takes null to mean
    // that a part is absent.
    retire(body_);
    search_ = nullptr;
    sortDropdown_ = nullptr;
    sortMenu_ = narrowFilter_ = nullptr;
    refresh_ = export_ = narrowClear_ = nullptr;
    error_ = pickerCount_ = nullptr;
    narrowSummary_ = nullptr;
    detailTitle_ = nullptr;
    railHost_ = tabsHost_ = barHost_ = detailHost_ = listPage_ = detailPage_ = nullptr;
    results_ = nullptr;
    detailScroll_ = nullptr;
    resultsCaption_ = nullptr;
    emptyHost_ = nullptr;
    // detailSignature never answers an empty string, so an empty signature matches nothing and the
    // refresh at the end mounts the detail again in the new body.
    besideSignature_.clear();
    narrowSignature_.clear();
    pages_ = nullptr;
    switch (layout_.kind) {
        case LibraryLayout::Kind::Picker:
            body_ = buildPicker();
            break;
        case LibraryLayout::Kind::Narrow:
            body_ = buildNarrow();
            break;
        case LibraryLayout::Kind::Wide:
            body_ = buildWide();
            break;
    }
    bodyLayout_->addWidget(body_);
    built_ = true;
    // Recorded before refresh, which compares it with the inputs and calls rebuildAll when they
    // differ; set any later, the two would call each other without end. built_ has to be true by
    // then too, or refresh would return without filling anything.
    builtShowTitle_ = model_->inputs().showTitle;
    refresh();
}


// --- rebuild

void LibraryBrowser::refreshChrome() {
    const LibraryBrowserState& s = model_->state();
    // Text that already matches is left alone, because setText would move the cursor while the
    // user types. The signals are blocked so that the model's own query does not come back as new
    // input.
    if (search_ && search_->text() != s.query) {
        const QSignalBlocker block(search_);
        search_->setText(s.query);
    }
    if (sortDropdown_) {
        // Refilled only when the first label changes: this may run inside the drop-down's own
        // choice signal.
        const QString recent = say(s.section == LibrarySection::Presets ? QStringLiteral("原站顺序")
                                                                        : QStringLiteral("最近修改"));
        if (sortDropdown_->count() != 2 || sortDropdown_->itemText(0) != recent) {
            sortDropdown_->setItems({{static_cast<int>(LibrarySortKey::RecentlyModified), recent},
                                     {static_cast<int>(LibrarySortKey::Name), say(QStringLiteral("名称"))}});
        }
        if (sortDropdown_->value() != QVariant(static_cast<int>(s.sortKey)))
            sortDropdown_->setValue(static_cast<int>(s.sortKey));
    }
    // Scenes and cannon counts are offered once every archive's are known.
    if (narrowFilter_) narrowFilter_->setEnabled(!model_->summariesPending());
    if (refresh_) {
        refresh_->setEnabled(!s.refreshing);
        refresh_->setIcon(librarySignIcon(s.refreshing ? LibrarySign::Progress : LibrarySign::Refresh, 18));
    }
    if (export_) {
        // A refresh during an export writes the label without its percentage; the next call of
        // showExportProgress adds it again.
        export_->setText(say(s.exporting ? QStringLiteral("正在导出…") : QStringLiteral("导出")) +
                         QStringLiteral(" ▾"));
        export_->setEnabled(controller_->exportMenuEnabled());
    }
    if (error_) {
        const auto& text = model_->inputs().errorText;
        error_->setVisible(text.has_value());
        // Our sentence first; the database library's own words on a line of their own, to copy.
        QString shown;
        if (text) {
            const UserFailure failure = userFailure(*text);
            shown = say(failure.reason);
            if (!failure.detail.isEmpty()) shown += QLatin1Char('\n') + failure.detail;
        }
        // As plain text, a "<" in a failure message is shown as it is and not read as markup.
        error_->setTextFormat(Qt::PlainText);
        error_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        error_->setText(shown);
    }
    // narrowClear_ is used without a check of its own, so a builder that sets narrowSummary_ must
    // set it too.
    if (narrowSummary_ && language_) {
        const QString summary = model_->filterSummary(*language_);
        narrowSummary_->setFullText(summary);
        narrowSummary_->setVisible(!summary.isEmpty());
        narrowClear_->setVisible(!summary.isEmpty());
    }
}

void LibraryBrowser::refresh() {
    if (!built_) return;
    if (builtShowTitle_ != model_->inputs().showTitle) {
        rebuildAll();  // which comes back here
        return;
    }
    refreshChrome();
    // The same filtered rows feed the list, the selection bar, the picker's count and the choice
    // of the shown entry, so these agree within one refresh. The picker has no detail and
    // therefore no shown entry.
    const QList<LibraryEntry> rows = model_->filtered();
    const std::optional<LibraryEntry> shown =
        layout_.kind == LibraryLayout::Kind::Picker ? std::nullopt : controller_->shownEntry(rows);
    // A null host marks a part that this layout lacks. The rail, the tabs and the selection bar
    // are made anew on each refresh, whereas the detail panes below keep their widgets until their
    // signature changes.
    if (railHost_) {
        clearLayout(railHost_->layout());
        railHost_->layout()->setContentsMargins(0, 0, 0, 0);
        mount(railHost_, rail(layout_.compactRail));
    }
    if (tabsHost_) {
        clearLayout(tabsHost_->layout());
        mount(tabsHost_, narrowCategories());
    }
    if (barHost_) {
        clearLayout(barHost_->layout());
        QWidget* bar = selectionBarWidget(rows, barHost_);
        if (bar) mount(barHost_, bar);
        // With nothing to put in the bar, the host is hidden so that it takes no space.
        barHost_->setVisible(bar != nullptr);
    }
    if (pickerCount_) {
        pickerCount_->setText(say(QStringLiteral("共 ") + QString::number(rows.size()) +
                                  QStringLiteral(" 个阵型 · 点击在当前页打开")));
    }
    showRows(rows, shown);
    const QString signature = detailSignature(shown);
    // While the signature is unchanged the pane stays as it is, so a keystroke in the search that
    // leaves the same entry shown does not rebuild it.
    if (detailHost_ && signature != besideSignature_) {
        besideSignature_ = signature;
        clearLayout(detailHost_->layout());
        if (shown) mount(detailHost_, detail(*shown, true, false, detailHost_));
        detailHost_->setVisible(shown.has_value());
    }
    if (pages_) {
        // The state may still ask for the detail page when the filter has left no entry to show;
        // the list page is used then.
        const bool showDetail = model_->state().narrowDetail && shown.has_value();
        // The detail page is made when it is shown: while the list is, every keystroke may change
        // the first row, and its detail would be built for nothing. One out of date is let go.
        if (showDetail && signature != narrowSignature_) {
            // The scroll position is kept because a new signature may mean only another copy
            // format for the same entry. Opening an entry by a tap goes to the top in tapped.
            narrowSignature_ = signature;
            detailTitle_->setFullText(shown->name());
            replaceContent(detailScroll_, detail(*shown, false, true, nullptr), true);
        } else if (!showDetail && signature != narrowSignature_ && !narrowSignature_.isEmpty()) {
            // Reached only when the page that was built no longer matches. A matching one is kept,
            // so opening the same entry again needs no new detail.
            narrowSignature_.clear();
            replaceContent(detailScroll_, new QWidget(), false);
        }
        // The hidden list page keeps its rows; its list gives back its thumbnails while hidden.
        pages_->setCurrentWidget(showDetail ? detailPage_ : listPage_);
    }
}

QString LibraryBrowser::detailSignature(const std::optional<LibraryEntry>& shown) const {
    // Cannot be mistaken for an entry's signature, since each of those contains "|".
    if (!shown) return QStringLiteral("none");
    // What a detail pane shows besides its entry: the inputs (a reload may change the record),
    // the copy format and the preset being added.
    const LibraryBrowserState& s = model_->state();
    // Entry "a1" at inputs revision 4, with copy format 0 and nothing being added, gives
    // "a1|4|0|". A change in any of the four parts makes refresh build the detail again, so
    // whatever else a detail comes to show has to be added here.
    return shown->id() + u'|' + QString::number(model_->inputsRevision()) + u'|' +
           QString::number(static_cast<int>(s.copyFormat)) + u'|' + s.addingKey.value_or(QString());
}


void LibraryBrowser::showRows(const QList<LibraryEntry>& rows, const std::optional<LibraryEntry>& shown) {
    if (!results_) return;
    const LibraryBrowserState& s = model_->state();
    // The picker uses the narrow look as well. Selecting applies only in the archives section,
    // even if the state still has it switched on in another one.
    LibraryTileLook look{.narrow = layout_.kind != LibraryLayout::Kind::Wide,
                         .picker = layout_.kind == LibraryLayout::Kind::Picker,
                         .selecting = s.selecting && s.section == LibrarySection::Archives,
                         .selectedIds = s.selectedIds,
                         .activeId = shown && layout_.kind != LibraryLayout::Kind::Picker ? shown->id()
                                                                                          : QString()};
    if (layout_.kind == LibraryLayout::Kind::Wide) {
        const QString section = say(librarySectionText(s.section));
        resultsCaption_->setText(
            say(section + QStringLiteral(" · ") + QString::number(rows.size()) + QStringLiteral(" 项")));
    } else if (layout_.kind == LibraryLayout::Kind::Narrow) {
        resultsCaption_->setText(
            say(QStringLiteral("共 ") + QString::number(rows.size()) + QStringLiteral(" 个阵型")));
    }
    // The empty view is made anew each time, so the previous one goes first, whether or not there
    // are rows now.
    clearLayout(emptyHost_->layout());
    if (rows.isEmpty()) {
        // The list is emptied and not merely hidden, so that it does not hold on to the rows of an
        // earlier filter or their trailing detail.
        results_->setRows({}, std::move(look), nullptr);
        results_->hide();
        resultsCaption_->hide();
        QWidget* view = empty(emptyHost_);
        emptyHost_->layout()->addWidget(view);
        // The cast needs emptyHost_ to have been built with a QVBoxLayout. The stretch takes the
        // spare height and so keeps the view at the top.
        static_cast<QVBoxLayout*>(emptyHost_->layout())->addStretch(1);
        emptyHost_->show();
        // A child created under a parent that is already visible stays hidden until it is shown.
        view->show();
        return;
    }
    emptyHost_->hide();
    resultsCaption_->setVisible(layout_.kind != LibraryLayout::Kind::Picker);
    // Below 760 the shown entry's detail is the list's last item.
    QWidget* trailing = layout_.kind == LibraryLayout::Kind::Wide && !layout_.detailBeside && shown
                            ? detail(*shown, false, false, nullptr)
                            : nullptr;
    // `look` is moved from here or in the empty branch, which returns; it must not be read after
    // either call.
    results_->setRows(rows, std::move(look), trailing);
    results_->show();
}

void LibraryBrowser::tapped(const LibraryEntry& entry) {
    const bool narrow = layout_.kind != LibraryLayout::Kind::Wide;
    const LibraryBrowserController::TapResult result = controller_->tap(entry, narrow);
    // With any other result no entry was opened for viewing, so the scroll position and the
    // message on screen are left alone.
    if (result != LibraryBrowserController::TapResult::Shown) return;
    // The scroll area is reused from entry to entry, and refresh keeps its position, so without
    // this a new entry would open where the last one was left.
    if (narrow && detailScroll_) detailScroll_->verticalScrollBar()->setValue(0);
    dismissMessage();
}

// Takes ownership of `content`, which must not be null. Without a scroll area to receive it, it is
// deleted here so that it does not leak.
void LibraryBrowser::replaceContent(QScrollArea* scroll, QWidget* content, bool keepPosition) {
    if (scroll == nullptr) {
        delete content;
        return;
    }
    // Read before the old widget is taken out, because the bar's range, and with it the value, may
    // shrink once the area is empty.
    const int position = scroll->verticalScrollBar()->value();
    // setWidget deletes at once a widget the area still holds. Taking it out first leaves its end
    // to retire, which matters when the refresh was set off by a control inside the old content.
    retire(scroll->takeWidget());
    scroll->setWidget(content);
    if (keepPosition) {
        // The new content has not been laid out yet, so the bar's range would be out of date and
        // setValue would cut the position to it. The layout is therefore run now and the range set
        // by hand: content 900 high in a viewport of 600 gives a maximum of 300, so an earlier
        // position of 450 becomes 300 and one of 120 stays.
        if (QLayout* layout = content->layout()) layout->activate();
        content->adjustSize();
        scroll->verticalScrollBar()->setRange(
            0, std::max(0, content->sizeHint().height() - scroll->viewport()->height()));
        scroll->verticalScrollBar()->setValue(position);
    }
}

void LibraryBrowser::dismissMessage() {
    QWidget* top = window();
    const QString name = QString::fromLatin1(kMessageToastName);
    // Looks only at direct children of the window, so a label deeper down that bears the same name
    // is not touched.
    for (QLabel* toast : top->findChildren<QLabel*>(name, Qt::FindDirectChildrenOnly)) {
        // deleteLater leaves the label in place until the event loop runs. Without its name, a
        // search for the current toast no longer finds it in the meantime.
        toast->setObjectName(QString());
        toast->hide();
        toast->deleteLater();
    }
}


}  // namespace nuv
