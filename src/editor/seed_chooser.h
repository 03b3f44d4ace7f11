#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "domain/formation.h"
#include "editor/resource_image.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace nuv {

class AppLanguage;
class OriginalAssets;

// The rules of the seed chooser over one formation's seed slots, without widgets.
class SeedChooserModel {
  public:
    static constexpr int kPlantCount = 48;
    static constexpr int kCopyPlantCount = 40;  // the plants before "gatling": the only Imitater copies
    static constexpr int kMaxSlots = kMaxSeedSlots;

    // The chooser's plants in the game's order: all 48 for the normal grid, the first 40 for copies.
    static QStringList plants(bool copyGrid = false);
    static bool offeredAsCopy(const QString& id);

    SeedChooserModel(Formation document, bool readOnly)
        : document_(std::move(document)), readOnly_(readOnly) {}

    const Formation& document() const { return document_; }
    bool readOnly() const { return readOnly_; }

    // The first bank index holding `id` as itself (asCopy false) or as an Imitater copy; -1 if none.
    int slot(const QString& id, bool asCopy) const;
    bool chosen(const QString& id, bool asCopy) const { return slot(id, asCopy) >= 0; }
    bool imitaterChosen() const { return !document_.imitaterSeedSlots().empty(); }

    // The formation after a click on the card: the card returned when it is in the bank, else added
    // at the end. Nothing (nullopt) when read-only, when the bank is full or for a second Imitater.
    std::optional<Formation> toggle(const QString& id, bool asCopy) const;

    // Whether a primary tap on a card acts at all.
    bool cardEnabled() const { return !readOnly_; }
    // The right-click shortcut that adds the plant as the Imitater copy straight from the normal grid.
    bool shortcutEnabled(const QString& id) const;
    // Whether the Imitater card opens the copy grid.
    bool imitaterEnabled() const;

  private:
    Formation document_;
    bool readOnly_;
};

// The game's seed-selection screen redrawn with its artwork (655 x 588): the 48 seed cards, "Let's
// ROCK!" and the Imitater card, which opens the copy grid. Every click hands a new formation to
// `onChanged`; the owner shows it again with `setDocument`. Nothing is drawn (and no pointer event is
// taken) in the top 75 pixels or right of the background while the copy grid is closed, so the
// board's seed bank beneath stays visible and clickable.
class OriginalSeedChooser : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 655;
    static constexpr int kHeight = 588;

    OriginalSeedChooser(OriginalAssets& assets, AppLanguage& language, Formation document,
                        std::function<void(Formation)> onChanged, std::function<void()> onClose,
                        bool readOnly, QWidget* parent = nullptr);

    void setDocument(Formation document);
    void setReadOnly(bool readOnly);

    const SeedChooserModel& model() const { return model_; }
    bool imitaterOpen() const { return imitaterOpen_; }
    void setImitaterOpen(bool open);

    // The operations of the screen, as its controls call them.
    void toggle(const QString& id, bool asCopy);

    class Card;

  protected:
    bool event(QEvent* event) override;
    // The screen's pictures take the pointer: a press on them never reaches what lies beneath.
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void applyShape();
    ResourceImage* image(const QString& name, const QRect& box, QWidget* parent, ImageFit fit = {});
    QWidget* grid(bool copyGrid, QWidget* parent);
    QWidget* imitaterDialog();
    void refresh();
    void refreshImages();
    void refreshCards();

    QPointer<OriginalAssets> assets_;
    QPointer<AppLanguage> language_;
    SeedChooserModel model_;
    std::function<void(Formation)> onChanged_;
    std::function<void()> onClose_;
    bool imitaterOpen_ = false;

    QList<std::pair<ResourceImage*, QString>> images_;
    QList<Card*> cards_;
    Card* imitaterCard_ = nullptr;
    QPushButton* start_ = nullptr;
    QWidget* panel_ = nullptr;
    QToolButton* back_ = nullptr;
};

}  // namespace nuv
