#pragma once

#include "domain/formation.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace nuv {

class AppLanguage;
class CaptionedBoardPreview;
class MapPickerEntry;
class ObservableFlag;
class OriginalAssets;
struct BoardMap;

// The map chosen in the map picker and the keep-plants setting it was chosen with.
struct MapPickerResult {
    bool keepPlants = false;
    QString mapId;
    bool operator==(const MapPickerResult&) const = default;
};

// "更换地图": every map of the catalogue with a preview of the document moved onto it, a large
// preview of the map last hovered, focused or clicked, and the keep-plants check box. Choosing a
// map closes the dialog with the choice; the dialog never changes the document.
class MapPickerDialog : public QDialog {
    Q_OBJECT

  public:
    using KeepPlantsChanged = std::function<void(bool keepPlants)>;

    // Narrower bodies stack the large preview above the list.
    static constexpr int kSideBySideWidth = 560;

    MapPickerDialog(const AppLanguage& language, OriginalAssets& assets, Formation document,
                    QString currentMapId, bool keepPlants, bool readOnly,
                    KeepPlantsChanged onKeepPlantsChanged, QWidget* parent = nullptr);

    const QString& selectedMapId() const noexcept { return selectedMapId_; }
    bool keepPlants() const noexcept { return keepPlants_; }
    // Set once a map was chosen in a writable session; none otherwise.
    const std::optional<MapPickerResult>& result() const noexcept { return result_; }

    // The page's setting changed (also as the echo of changeKeepPlants): the check box follows it.
    void setKeepPlants(bool keepPlants);

    void previewMap(const QString& mapId);
    void chooseMap(const QString& mapId);
    void changeKeepPlants(bool keepPlants);

    // The document on `map`: no display options, and the pieces that fit it when plants are kept.
    static Formation previewFormation(const Formation& document, const BoardMap& map, bool keepPlants);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();
    void refreshThumbnails();
    void layOutBody();

    const AppLanguage& language_;
    Formation document_;
    bool readOnly_;
    KeepPlantsChanged onKeepPlantsChanged_;
    QString selectedMapId_;
    bool keepPlants_;
    std::optional<MapPickerResult> result_;

    QCheckBox* keepBox_;
    QLabel* note_;
    QWidget* body_;
    CaptionedBoardPreview* preview_;
    QWidget* list_;
    QScrollArea* scroll_;
    QList<MapPickerEntry*> entries_;
};

// Opens the map picker over `context`'s window. Its check box follows `keepPlants` for as long as
// both live; `onKeepPlantsChanged` receives each change the user makes (the page stores it into
// `keepPlants`). Completes with the chosen map, or none when cancelled or dismissed.
QCoro::Task<std::optional<MapPickerResult>> showMapPickerDialog(
    QWidget* context, const AppLanguage& language, OriginalAssets& assets, Formation document,
    QString currentMapId, ObservableFlag& keepPlants, MapPickerDialog::KeepPlantsChanged onKeepPlantsChanged,
    bool readOnly);

}  // namespace nuv
