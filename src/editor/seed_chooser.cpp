/*
 * Runs the seed-selection screen: rules that derive a new formation from a click, and widgets that
 * show the current one. A click on a card goes to the chooser's toggle, which asks the model for
 * the next formation and passes it to the owner's callback without storing it; the screen changes
 * when the owner calls setDocument. Pictures come from the artwork store and are read again at
 * each of its revision changes, so they may arrive after construction. The refresh methods read
 * the finished widget tree, so the constructor builds everything first and refreshes last.
 */
#include "editor/seed_chooser.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QToolButton>
#include <array>

#include "editor/original_assets.h"
#include "platform/app_language.h"

namespace nuv {

namespace {

// The order carries meaning: plants() and offeredAsCopy() take the first kCopyPlantCount entries
// as the copyable ones. With eight names to a line, the first five lines are those 40 and
// "gatling" at index 40 is the first one left out.
constexpr std::array<const char*, SeedChooserModel::kPlantCount> kPlants = {
    "pea",       "sunflower", "cherry",   "wallnut",     "potato",   "snow",       "chomper",  "repeater",
    "puff",      "sunshroom", "fume",     "gravebuster", "hypno",    "scaredy",    "ice",      "doom",
    "lily",      "squash",    "threepea", "tangle",      "jalapeno", "spikeweed",  "torch",    "tallnut",
    "seashroom", "plantern",  "cactus",   "blover",      "splitpea", "starfruit",  "pumpkin",  "magnet",
    "cabbage",   "pot",       "kernel",   "coffee",      "garlic",   "umbrella",   "marigold", "melon",
    "gatling",   "doubleSun", "gloom",    "cattail",     "winter",   "goldmagnet", "spike",    "cob",
};

constexpr int kCardHeight = 70;
// Layout width of a card whose own picture is not available, so the grid keeps its shape while
// artwork is absent.
constexpr int kMissingCardWidth = 50;
constexpr QRgb kGold = 0xFFD7A41B;
// Cut from the front of a card path to get the name under which the artwork store is asked for the
// image.
constexpr QLatin1String kOriginalPrefix("assets/original/");

QString plantName(const QString& id) {
    const ObjectSpec* spec = ObjectSpec::find(id);
    return spec ? spec->name : id;
}

// Grey through the colour matrix whose three colour rows are 0.2126 R + 0.7152 G + 0.0722 B.
QImage greyed(const QImage& source) {
    // ARGB32 holds one QRgb per pixel with colour not premultiplied by alpha, which the direct
    // pixel access and the weights rely on. The non-const scanLine detaches, so the source keeps
    // its pixels. Pure red gives 0.2126 * 255 = 54.2, hence grey 54.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int grey =
                qBound(0, qRound(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)), 255);
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
    return image;
}

// Multiplies every colour with 0xFF808080 (alpha kept).
QImage darkened(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Integer division truncates: 255 becomes 128, and 200 becomes 25600 / 255 = 100.
            line[x] = qRgba(qRed(p) * 128 / 255, qGreen(p) * 128 / 255, qBlue(p) * 128 / 255, qAlpha(p));
        }
    }
    return image;
}

QIcon closeIcon(int size, const QColor& colour) {
    // Twice the pixels at a device pixel ratio of 2 keeps the icon sharp on dense screens while
    // the painter still works in logical units: size 18 makes a 36-pixel pixmap, and the 24-unit
    // grid is scaled by 0.75.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The close glyph of the 24-unit icon grid: two strokes from 5 to 19.
    painter.scale(size / 24.0, size / 24.0);
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(5.5, 5.5), QPointF(18.5, 18.5));
    painter.drawLine(QPointF(18.5, 5.5), QPointF(5.5, 18.5));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

// ---------------------------------------------------------------- model

QStringList SeedChooserModel::plants(bool copyGrid) {
    QStringList result;
    const int count = copyGrid ? kCopyPlantCount : kPlantCount;
    for (int i = 0; i < count; ++i) result.append(QString::fromLatin1(kPlants[std::size_t(i)]));
    return result;
}

bool SeedChooserModel::offeredAsCopy(const QString& id) {
    for (int i = 0; i < kCopyPlantCount; ++i) {
        if (id == QLatin1String(kPlants[std::size_t(i)])) return true;
    }
    return false;
}

// One plant can sit in the bank both as itself and as a copy, so the id alone does not identify a
// slot; the index must also be marked, or not marked, as asked.
int SeedChooserModel::slot(const QString& id, bool asCopy) const {
    const QStringList& bank = document_.seedSlots();
    const std::set<int>& marks = document_.imitaterSeedSlots();
    for (int i = 0; i < bank.size(); ++i) {
        if (bank[i] == id && marks.contains(i) == asCopy) return i;
    }
    return -1;
}

// Works on copies of the bank and the marks and leaves the model's own document alone. The marks
// are indices into the bank, so each change of the bank has to carry them along. Whether a plant
// is offered as a copy is not tested here; the controls decide that beforehand.
std::optional<Formation> SeedChooserModel::toggle(const QString& id, bool asCopy) const {
    if (readOnly_) return std::nullopt;
    const int i = slot(id, asCopy);
    QStringList bank = document_.seedSlots();
    const std::set<int>& current = document_.imitaterSeedSlots();
    std::set<int> marks;
    if (i < 0) {
        // The limits apply to adding only, so a card can still be returned from a full bank.
        if (bank.size() >= kMaxSlots) return std::nullopt;
        if (asCopy && !current.empty()) return std::nullopt;
        marks = current;
        // Must precede the append: the size before it is the index the new card will get, for
        // example 3 in a bank of three cards.
        if (asCopy) marks.insert(int(bank.size()));
        bank.append(id);
    } else {
        bank.removeAt(i);
        for (const int m : current) {
            // Slots behind the removed one move down by one, and the removed slot loses its mark.
            // With slot 5 marked, removing slot 2 leaves the mark at 4, while removing slot 5
            // leaves none.
            if (m != i) marks.insert(m > i ? m - 1 : m);
        }
    }
    FormationChanges changes;
    changes.seedSlots = std::move(bank);
    changes.imitaterSeedSlots = std::move(marks);
    return document_.copy(changes);
}

// Leaves out the test for a full bank; in that case toggle() returns nothing and the click has no
// effect.
bool SeedChooserModel::shortcutEnabled(const QString& id) const {
    return !readOnly_ && !imitaterChosen() && offeredAsCopy(id);
}

bool SeedChooserModel::imitaterEnabled() const {
    return !readOnly_ && document_.seedSlots().size() < kMaxSlots && !imitaterChosen();
}

// ---------------------------------------------------------------- one card

// A seed card: the cached card picture stretched to its box, darkened while chosen. It shows the state
// it is given; taps ask the chooser, which hands the change to its owner.
class OriginalSeedChooser::Card : public QAbstractButton {
  public:
    explicit Card(QWidget* parent) : QAbstractButton(parent) {
        // Checkable so that the chosen state is exposed as the button's checked state;
        // nextCheckState() keeps clicks from changing it.
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        resize(kMissingCardWidth, kCardHeight);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // Runs a copy of the function, so the callable stays alive even if the callback
            // replaces it or destroys this card.
            if (const auto run = onPrimary) run();
        });
        // The accessibility toggle flips the state directly: put it back and act like a tap.
        connect(this, &QAbstractButton::toggled, this, [this](bool value) {
            if (value == chosen_) return;
            // Setting the state back emits toggled once more, now with the value of chosen_, so
            // the test above ends that nested call before it can run the action twice.
            setChecked(chosen_);
            if (const auto run = onPrimary) run();
        });
    }

    QString plant;
    bool copyGrid = false;
    std::function<void()> onPrimary;
    std::function<void()> onSecondary;
    bool secondaryEnabled = false;

    // `image` absent: nothing is drawn. `grey`: the picture is a stand-in for the copy card.
    void setPicture(const std::optional<QImage>& image, bool grey, bool chosen) {
        // Grey and dark are baked into the stored picture, so a change of either flag rebuilds it
        // from the source just as a new image does. Repeated calls with the same input skip the
        // pixel work.
        const qint64 key = image ? image->cacheKey() : 0;
        if (key != pictureKey_ || grey != grey_ || chosen != chosen_ || !image) {
            pictureKey_ = key;
            grey_ = grey;
            // A copy of our own: the cache may drop and reuse its entry while the card shows it.
            QImage shown = image ? image->copy() : QImage();
            if (!shown.isNull() && grey) shown = greyed(shown);
            if (!shown.isNull() && chosen) shown = darkened(shown);
            picture_ = shown;
            update();
        }
        // chosen_ has to be updated before setChecked(): the toggled handler compares with it, and
        // would otherwise take this programmatic change for a tap.
        chosen_ = chosen;
        setChecked(chosen);
    }
    const QImage& picture() const { return picture_; }

  protected:
    // A click would normally flip a checkable button. Here the state changes only through
    // setPicture(), once the owner has accepted the new formation.
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) {
            // The right button acts on press and never reaches the base class. Accepting it even
            // when the shortcut is off keeps the press from passing on to the parent.
            event->accept();
            if (secondaryEnabled) {
                if (const auto run = onSecondary) run();
            }
            return;
        }
        QAbstractButton::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        if (picture_.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(rect()), picture_);
    }

  private:
    QImage picture_;
    // Starts at a value that differs from 0, the key used for an absent image.
    qint64 pictureKey_ = -1;
    bool grey_ = false;
    bool chosen_ = false;
};

// ---------------------------------------------------------------- chooser

OriginalSeedChooser::OriginalSeedChooser(OriginalAssets& assets, AppLanguage& language, Formation document,
                                         std::function<void(Formation)> onChanged,
                                         std::function<void()> onClose, bool readOnly, QWidget* parent)
    : QWidget(parent),
      assets_(&assets),
      language_(&language),
      model_(std::move(document), readOnly),
      onChanged_(std::move(onChanged)),
      onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("seed-chooser"));
    setFixedSize(kWidth, kHeight);

    // Sibling widgets stack in the order they are created, so the background comes first and the
    // copy panel, which has to cover the cards, comes last.
    image(QStringLiteral("SeedChooser_Background.png"), QRect(0, 75, 465, 513), this);

    auto* title = new QLabel(QStringLiteral("CHOOSE YOUR PLANTS!"), this);
    title->setObjectName(QStringLiteral("seed-chooser-title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Normal);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title->setContentsMargins(0, 6, 0, 0);  // half the leading of a 1.6 line
    title->setStyleSheet(QStringLiteral("color: #D7A41B; background: transparent;"));
    title->setGeometry(0, 75, 465, 36);

    grid(false, this)->setGeometry(25, 111, 417, 420);

    start_ = new QPushButton(QStringLiteral("Let's ROCK!"), this);
    start_->setObjectName(QStringLiteral("seed-lets-rock"));
    start_->setGeometry(158, 537, 150, 35);
    start_->setCursor(Qt::PointingHandCursor);
    QFont startFont = start_->font();
    startFont.setPixelSize(20);
    startFont.setWeight(QFont::ExtraBold);
    start_->setFont(startFont);
    start_->setStyleSheet(
        QStringLiteral("QPushButton { background: #8F431B; color: #CE9B36; border: 2px solid "
                       "#B5592E; border-radius: 0; padding: 0; }"));
    connect(start_, &QPushButton::clicked, this, [this] {
        if (const auto close = onClose_) close();
    });

    image(QStringLiteral("SeedChooser_ImitaterAddOn.png"), QRect(458, 490, 66, 93), this);

    imitaterCard_ = new Card(this);
    imitaterCard_->setObjectName(QStringLiteral("seed-imitater-open"));
    imitaterCard_->setGeometry(463, 502, 50, 70);
    // This card opens a panel and has no chosen state. It is also kept out of cards_, so the flow
    // layout leaves its fixed geometry alone.
    imitaterCard_->setCheckable(false);
    imitaterCard_->onPrimary = [this] { setImitaterOpen(true); };

    panel_ = imitaterDialog();

    connect(&assets, &OriginalAssets::revisionChanged, this, [this] { refreshImages(); });
    connect(&language, &AppLanguage::localeChanged, this, [this] { refresh(); });
    // Places the cards, sets the mask and fills in the texts. It dereferences back_ and
    // imitaterCard_, so it can't run any earlier.
    refresh();
}

// Registers the view in images_ along with its name, so a picture that is not available yet is
// filled in by a later refreshImages(). The parent widget owns the view; the list only points to
// it.
ResourceImage* OriginalSeedChooser::image(const QString& name, const QRect& box, QWidget* parent,
                                          ImageFit fit) {
    auto* view = new ResourceImage(parent);
    fit.smooth = false;
    view->setFit(fit);
    view->setGeometry(box);
    // Presses fall through the picture to the widget holding it, so decoration never blocks a
    // control.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    images_.append({view, name});
    if (assets_) {
        if (const std::optional<QImage> picture = assets_->image(QStringLiteral("image/") + name))
            view->setImage(*picture);
    }
    return view;
}

// Appends all cards of one grid in a row. refreshCards() depends on that, as it restarts its
// layout whenever the parent changes between neighbours in cards_.
QWidget* OriginalSeedChooser::grid(bool copyGrid, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(copyGrid ? QStringLiteral("seed-mimic-grid") : QStringLiteral("seed-normal-grid"));
    for (const QString& id : SeedChooserModel::plants(copyGrid)) {
        auto* card = new Card(box);
        card->plant = id;
        card->copyGrid = copyGrid;
        card->setObjectName(QStringLiteral("seed-choice-%1-%2").arg(copyGrid ? "mimic" : "normal", id));
        card->onPrimary = [this, id, copyGrid] { toggle(id, copyGrid); };
        // Only the normal grid gets the right-click action; in the copy grid a plain tap already
        // means a copy.
        if (!copyGrid) card->onSecondary = [this, id] { toggle(id, true); };
        cards_.append(card);
    }
    return box;
}

// The frame is made of nine pieces around a plain fill: columns of 107, 278 and 120 pixels make up
// the width of 505, and rows of 97, 324 and 114 starting at y = 45 end at 580. The header overlaps
// the top edge and is created after the frame so that it lies over it.
QWidget* OriginalSeedChooser::imitaterDialog() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("seed-mimic-panel"));
    panel->setGeometry(148, 0, 505, 580);

    auto* fill = new QWidget(panel);
    fill->setGeometry(107, 142, 278, 324);
    fill->setAutoFillBackground(true);
    QPalette palette = fill->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF212431));
    fill->setPalette(palette);

    using Mode = ImageFit::Mode;
    using Repeat = ImageFit::Repeat;
    const ImageFit natural{Mode::Natural, Qt::AlignCenter, Repeat::None, false};
    const auto with = [](ImageFit fit, Qt::Alignment alignment, Repeat repeat) {
        fit.alignment = alignment;
        fit.repeat = repeat;
        return fit;
    };
    image(QStringLiteral("dialog_topleft.png"), QRect(0, 45, 107, 97), panel);
    image(QStringLiteral("dialog_topmiddle.png"), QRect(107, 45, 278, 97), panel,
          with(natural, Qt::AlignCenter, Repeat::X));
    image(QStringLiteral("dialog_topright.png"), QRect(385, 45, 120, 97), panel);
    // The side pieces keep their natural size and align towards the centre, the left one to its
    // right edge and the right one to its left, so they meet the fill without a gap while
    // repeating downwards.
    image(QStringLiteral("dialog_centerleft.png"), QRect(0, 142, 107, 324), panel,
          with(natural, Qt::AlignTop | Qt::AlignRight, Repeat::Y));
    image(QStringLiteral("dialog_centerright.png"), QRect(385, 142, 120, 324), panel,
          with(natural, Qt::AlignTop | Qt::AlignLeft, Repeat::Y));
    image(QStringLiteral("dialog_bottomleft.png"), QRect(0, 466, 107, 114), panel,
          with(natural, Qt::AlignTop | Qt::AlignRight, Repeat::None));
    image(QStringLiteral("dialog_bottommiddle.png"), QRect(107, 466, 278, 114), panel,
          with(natural, Qt::AlignTop | Qt::AlignLeft, Repeat::X));
    image(QStringLiteral("dialog_bottomright.png"), QRect(385, 466, 120, 114), panel);
    image(QStringLiteral("dialog_header.png"), QRect(152, 0, 187, 64), panel);

    auto* title = new QLabel(QStringLiteral("Choose a Seed to Copy"), panel);
    title->setObjectName(QStringLiteral("seed-mimic-title"));
    QFont titleFont(QStringLiteral("Continuum Bold"));
    titleFont.setPixelSize(26);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title->setStyleSheet(QStringLiteral("color: #D7A41B; background: transparent;"));
    title->setGeometry(45, 80, 400, 30);

    // Five rows of 70 pixels make the height of 350 and end at y = 466, where the frame's bottom
    // row begins.
    grid(true, panel)->setGeometry(45, 116, 418, 350);

    back_ = new QToolButton(panel);
    back_->setObjectName(QStringLiteral("seed-mimic-back"));
    back_->setGeometry(505 - 8 - 28, 48, 28, 28);
    back_->setIcon(closeIcon(18, QColor::fromRgba(kGold)));
    back_->setIconSize(QSize(18, 18));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    connect(back_, &QToolButton::clicked, this, [this] { setImitaterOpen(false); });

    // An explicitly hidden child stays hidden when its parent is shown, so the panel waits for
    // setImitaterOpen().
    panel->hide();
    return panel;
}

void OriginalSeedChooser::setDocument(Formation document) {
    // Keeps the read-only flag and does not call onChanged_, so an owner may call this from within
    // that callback without starting a loop. An open copy grid stays open.
    model_ = SeedChooserModel(std::move(document), model_.readOnly());
    refreshCards();
}

void OriginalSeedChooser::setReadOnly(bool readOnly) {
    if (readOnly == model_.readOnly()) return;
    // The constructor takes the document by value, so it is copied out of the old model before the
    // assignment replaces that model.
    model_ = SeedChooserModel(model_.document(), readOnly);
    refreshCards();
}

void OriginalSeedChooser::setImitaterOpen(bool open) {
    // Only opening is conditional; closing works even when read-only or when a copy has been
    // chosen in the meantime.
    if (open && !model_.imitaterEnabled()) return;
    if (open == imitaterOpen_) return;
    // Set before refresh(), because the mask computed there includes the panel only while this
    // flag is true.
    imitaterOpen_ = open;
    panel_->setVisible(open);
    refresh();
}

void OriginalSeedChooser::toggle(const QString& id, bool asCopy) {
    const std::optional<Formation> next = model_.toggle(id, asCopy);
    if (!next) return;
    // The owner may destroy the chooser inside the callback, so the guarded pointer is checked
    // before any member is used again. The callback itself runs from a local copy for the same
    // reason.
    const QPointer<OriginalSeedChooser> self(this);
    if (const auto changed = onChanged_) changed(*next);
    if (asCopy && self) setImitaterOpen(false);
}

void OriginalSeedChooser::refresh() {
    applyShape();
    if (language_) back_->setToolTip(language_->text(QStringLiteral("返回")));
    refreshImages();
}

void OriginalSeedChooser::applyShape() {
    // Pointer events pass through to the board wherever the screen draws nothing. A window of its own
    // (only in tests) has nothing beneath it and keeps its full shape.
    if (isWindow()) {
        clearMask();
        return;
    }
    // The union of background, add-on and, while open, the copy panel. The flag is tested first,
    // so panel_ is not touched before it exists.
    QRegion shape(0, 75, 465, 513);
    shape += QRect(458, 490, 66, 93);
    if (imitaterOpen_) shape += panel_->geometry();
    setMask(shape);
}

bool OriginalSeedChooser::event(QEvent* event) {
    // Gaining or losing a parent can change whether this is a window, and with it whether a mask
    // applies.
    if (event->type() == QEvent::ParentChange) applyShape();
    return QWidget::event(event);
}

void OriginalSeedChooser::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void OriginalSeedChooser::refreshImages() {
    if (assets_) {
        for (const auto& [view, name] : images_) {
            // A picture the store can't supply at the moment leaves the view with the one it
            // already shows.
            if (const std::optional<QImage> picture = assets_->image(QStringLiteral("image/") + name)) {
                view->setImage(*picture);
            }
        }
    }
    refreshCards();
}

// Brings every card in line with the model, artwork and language, then lays out both grids in one
// pass. Positions are recomputed each time because card widths follow the pictures, which can
// arrive or change later.
void OriginalSeedChooser::refreshCards() {
    const auto translate = [this](const QString& text) { return language_ ? language_->text(text) : text; };
    const auto cached = [this](const QString& path) -> std::optional<QImage> {
        if (!assets_) return std::nullopt;
        return assets_->image(path.mid(kOriginalPrefix.size()));
    };
    QWidget* laidOut = nullptr;
    double x = 0, y = 0;
    for (Card* card : cards_) {
        std::optional<QImage> picture = cached(OriginalAssets::cardPath(card->plant, card->copyGrid));
        const bool found = picture.has_value();
        bool grey = false;
        if (!picture) {
            picture = cached(OriginalAssets::cardPath(card->plant, false));
            grey = picture && card->copyGrid;
        }
        const bool chosen = model_.chosen(card->plant, card->copyGrid);
        card->setPicture(picture, grey, chosen);
        card->setEnabled(model_.cardEnabled());
        card->secondaryEnabled = !card->copyGrid && model_.shortcutEnabled(card->plant);
        const QString name = translate(plantName(card->plant));
        const QString label = card->copyGrid ? translate(QStringLiteral("模仿者 · ")) + name : name;
        card->setToolTip(label);
        card->setAccessibleName(label);

        // Cards flow left to right and wrap; 1 (copy grid) or 2 pixels between cards, none between rows.
        const double width = found ? picture->width() : kMissingCardWidth;
        const double gridWidth = card->copyGrid ? 417.5 : 416.5;
        const double gap = card->copyGrid ? 1 : 2;
        if (card->parentWidget() != laidOut) {
            laidOut = card->parentWidget();
            x = 0;
            y = 0;
        }
        // The test for x > 0 lets a card wider than the grid stay at the start of a row instead of
        // leaving an empty row above it. With 50-pixel cards and gaps of 2, the ninth would span
        // 416 to 466, beyond 416.5, so eight fit in a row.
        if (x > 0 && x + width > gridWidth) {
            x = 0;
            y += kCardHeight;
        }
        card->setGeometry(qRound(x), qRound(y), qRound(width), kCardHeight);
        x += width + gap;
    }

    const std::optional<QImage> imitater =
        assets_ ? assets_->image(QStringLiteral("image/Card/Imitater.png")) : std::nullopt;
    imitaterCard_->setPicture(imitater, false, false);
    imitaterCard_->setEnabled(model_.imitaterEnabled());
    // Once a copy is chosen this card is disabled, so the tip tells the user how to return that
    // copy.
    const QString tip = model_.imitaterChosen()
                            ? translate(QStringLiteral("已选择一张模仿者，请点击顶部卡片退回"))
                            : translate(QStringLiteral("模仿者"));
    imitaterCard_->setToolTip(tip);
    imitaterCard_->setAccessibleName(tip);
}

}  // namespace nuv
