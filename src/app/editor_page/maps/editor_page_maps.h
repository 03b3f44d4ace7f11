#pragma once

// Moving the document to another lawn map, and the built-in presets of the quick-layout tab: the
// groups, the preset list that replaces the tab while a group is open, and using a preset.

#include "app/editor_page/editor_page_access.h"
#include "app/editor_page/transfer/editor_page_transfer.h"
#include "domain/preset_catalog.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace nuv {

class EditorPageMaps : public QObject {
    Q_OBJECT
  public:
    using Navigate = std::function<QCoro::Task<void>(Formation formation, FormationFileLink link)>;

    // `catalog` is not owned and outlives the object.
    EditorPageMaps(std::unique_ptr<EditorPageAccess> page, EditorPageDialogs dialogs,
                   const OriginalCatalog& catalog, Navigate navigate, QObject* parent = nullptr);
    ~EditorPageMaps() override;

    EditorPageAccess& page() const noexcept { return *page_; }
    void setDialogs(EditorPageDialogs dialogs) { dialogs_ = std::move(dialogs); }

    bool keepPlantsOnMapChange() const;
    void setKeepPlantsOnMapChange(bool keep);
    void setPresetChangeMap(bool change);

    QCoro::Task<void> chooseMapFromCatalog();
    QCoro::Task<void> applyMapSelection(QString mapId, bool keepPlants);

    static QString presetLayoutLabel(const QString& group);
    const QList<OriginalPreset>& presetSources(const QString& group) const;
    void chooseFormationPreset(const QString& group);
    void closePresetList();
    void setPresetRows(int rows);
    // The group whose entries the open list shows.
    QString presetListGroup() const;
    // The entries of the open list: every formation, or the layouts whose scene (from the name's
    // prefix) has presetRows rows.
    QList<OriginalPreset> presetListEntries() const;
    QCoro::Task<void> useFormationPreset(QString group, int index,
                                         std::optional<bool> changeMap = std::nullopt);

  private:
    QCoro::Task<void> runPreset(QString group, int index, bool changeMap);

    std::unique_ptr<EditorPageAccess> page_;
    EditorPageDialogs dialogs_;
    const OriginalCatalog* catalog_;
    Navigate navigate_;
};

}  // namespace nuv
