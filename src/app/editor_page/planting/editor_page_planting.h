#pragma once

// Planting on the editor page: the piece that the place tool creates, the planting rules applied
// to a working piece list, the sound and growth animation that follow a planting, cancelling
// planting, plant sprite states, the automatic lily pads and flower pots, and the seed chooser
// with the board's seed bank. Installed on the page's controller as a child object.

#include "app/editor_page/editor_page_controller.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace nuv {

class EditorPagePlanting : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 kGrowthLifetimeMs = 650;
    static constexpr int kGrowthTickMs = 50;

    explicit EditorPagePlanting(EditorPageController& page);

    // The planting part of `page`, or null when it was not installed.
    static EditorPagePlanting* of(const EditorPageController& page);

    Piece plantingPiece(int row, int col, bool preview = false);
    QList<Piece> replacePlanting(QList<Piece> pieces, const Piece& piece) const;
    void plantingFeedback(const Piece& piece);
    void clearPlantingFeedback();
    QList<GrowthEffect> growthEffects() const;
    // One tick of the growth timer; public so that tests age the effects without waiting.
    void growthTick();

    void cancelPlanting();
    void resetPlantState(QPointF position);
    static Piece plantWithDefaultState(const Piece& piece);
    void resetAllPlantStates();

    // The check boxes of the automatic supports.
    void setAutoLily(bool on);
    void setPotBoxes(bool roof, bool ground);
    static QString potModeOf(bool roof, bool ground);
    void persistPlantingPreferences();

    QCoro::Task<void> toggleSeedChooser(bool open);
    void toggleSeedChooserFromTab();
    void removeSeedSlot(int index);

    // Views: the automatic-support check boxes (cards tab), the seed chooser over the board, and
    // the tap areas over the board's seed bank, which follow the page's rebuilds and lay their
    // cards out over whatever size the board gives them.
    QWidget* plantingSupportOptions(QWidget* parent);
    QWidget* seedChooserOverlay(QWidget* parent);
    QWidget* seedSlotAreas(QWidget* parent);

    // Milliseconds of the growth clock; by default the page's feedback clock.
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
    // The frame grid (rows, columns) of a type's sprite sheet, or none without a sheet; by default
    // read from the engine's sprite manifest.
    void setSheetGrid(std::function<std::optional<std::pair<int, int>>(const QString& type)> grid) {
        sheetGrid_ = std::move(grid);
    }

  private:
    std::optional<std::pair<int, int>> manifestSheetGrid(const QString& type) const;
    qint64 now() const;

    EditorPageController& page_;
    // The cells of growthStarts in the order in which their effects began (drawing order).
    QList<BoardCell> growthOrder_;
    std::function<qint64()> clock_;
    std::function<std::optional<std::pair<int, int>>(const QString&)> sheetGrid_;
};

void installPlanting(EditorPageController& page);

}  // namespace nuv
