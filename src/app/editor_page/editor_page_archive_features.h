#pragma once

// The archive, library, transfer, picture and map features of one editor page, made and owned
// by the page's controller (as its child), and the controller's hooks they fill.

#include "app/editor_page/archives/editor_page_archives.h"
#include "app/editor_page/maps/editor_page_maps.h"
#include "app/editor_page/transfer/editor_page_transfer.h"
#include "domain/preset_catalog.h"

#include <QObject>
#include <QPoint>
#include <memory>

namespace nuv {

class EditorPageController;

class EditorPageArchiveFeatures : public QObject {
    Q_OBJECT
  public:
    using MakeAccess = std::function<std::unique_ptr<EditorPageAccess>()>;
    using MakeDialogs =
        std::function<EditorPageDialogs(EditorPageAccess& page, EditorPageTransfer& transfer)>;

    // `makeAccess` gives a fresh view of the same page per feature.
    EditorPageArchiveFeatures(const MakeAccess& makeAccess, const MakeDialogs& makeDialogs,
                              QObject* parent = nullptr);
    ~EditorPageArchiveFeatures() override;

    EditorPageArchives& archives() const noexcept { return *archives_; }
    EditorPageTransfer& transfer() const noexcept { return *transfer_; }
    EditorPageMaps& maps() const noexcept { return *maps_; }
    const OriginalCatalog& catalog() const noexcept { return catalog_; }

    // The features of `page`, or null before installArchiveFeatures.
    static EditorPageArchiveFeatures* of(const EditorPageController& page);

  private:
    std::unique_ptr<EditorPageAccess> dialogAccess_;
    OriginalCatalog catalog_;
    EditorPageArchives* archives_;
    EditorPageTransfer* transfer_;
    EditorPageMaps* maps_;
};

// Makes the page's features and fills its saving, renaming, history, tab-switch and library hooks.
void installArchiveFeatures(EditorPageController& page);

// Where the generated-image popup, `width` wide and expected `expectedHeight` high, opens after a
// press at the screen point `anchor` in `window`: just below and right of the press, 12 from the
// window's edges at the nearest, and fully on the screen.
QPoint generatedImagePosition(const QWidget* window, QPointF anchor, int width, int expectedHeight);

}  // namespace nuv
