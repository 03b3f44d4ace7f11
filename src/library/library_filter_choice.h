#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace nuv {

class LibraryBrowserModel;

// The scene and cannon filter as the filter dialog edits it: a snapshot of the browser's rows
// taken when the dialog opens (a reload while it is open changes nothing), and the two values the
// user is choosing. The rows come counted by scene and cannon count, so a choice costs work in the
// number of such groups, not of rows. Widget-free.
class LibraryFilterChoice {
  public:
    // The rows of one scene and one cannon count.
    struct Group {
        QString mapId;
        int cannonCount = 0;
        int rows = 0;
        bool operator==(const Group&) const = default;
    };
    // One chip of the dialog. `label` is the untranslated source text.
    struct Chip {
        QString key;  // "library-map-…" / "library-cannon-…"
        QString label;
        int count = 0;
        bool selected = false;
        QString scene;               // scene chips: "" for all
        std::optional<int> cannons;  // cannon chips: none for all
    };

    // `base`: rows of the section that pass the search and the tag filter, one group per scene
    // and cannon count. `sectionCannons`: the cannon counts of the rows of the section, search
    // ignored.
    LibraryFilterChoice(QList<Group> base, const QList<int>& sectionCannons, QString scene,
                        std::optional<int> cannons);
    // Taken from what the model counted off the GUI thread.
    static LibraryFilterChoice snapshot(const LibraryBrowserModel& model);

    const QString& chosenScene() const noexcept { return scene_; }
    const std::optional<int>& chosenCannons() const noexcept { return cannons_; }
    void chooseScene(const QString& scene) { scene_ = scene; }
    void chooseCannons(std::optional<int> cannons) { cannons_ = cannons; }
    void reset();

    // Lawn maps in catalogue order that some base row is on.
    const QStringList& offeredScenes() const noexcept { return offeredScenes_; }
    // 0, every cannon count of the section and the filter the dialog opened with; ascending.
    const QList<int>& cannonValues() const noexcept { return cannonValues_; }

    // "全部" and one chip per offered scene that a scene candidate is on.
    QList<Chip> sceneChips() const;
    // "全部" and one chip per cannon value that a cannon candidate has.
    QList<Chip> cannonChips() const;
    int matchCount() const;

  private:
    bool cannonsMatch(const Group& group) const { return !cannons_ || group.cannonCount == *cannons_; }
    bool sceneMatches(const Group& group) const { return scene_.isEmpty() || group.mapId == scene_; }

    QList<Group> base_;
    QStringList offeredScenes_;
    QList<int> cannonValues_;
    QString scene_;
    std::optional<int> cannons_;
};

}  // namespace nuv
