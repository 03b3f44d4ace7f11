#pragma once

#include "domain/formation.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace nuv {

class OriginalAssets;

// A board drawn from one formation without editing helpers, stretched over the whole widget (kept
// at 4 : 3 by whoever lays it out), with rounded corners of `radius`. Repaints when artwork
// arrives.
class FormationPreview : public QWidget {
    Q_OBJECT

  public:
    FormationPreview(OriginalAssets& assets, double radius = 0, QWidget* parent = nullptr);

    void setFormation(std::optional<Formation> formation);
    const std::optional<Formation>& formation() const noexcept { return formation_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 3 / 4; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<OriginalAssets> assets_;
    double radius_;
    std::optional<Formation> formation_;
};

// A large preview: centred caption lines, then the board at 4 : 3. Laid out at `layoutWidth`
// (0: the widget's own width) and scaled down, anchored at the top centre, when that does not fit
// the widget. The board is a child keyed `boardKey`, so its place on screen can be read.
class CaptionedBoardPreview : public QWidget {
    Q_OBJECT

  public:
    struct Caption {
        QString text;
        int pixelSize = 12;
        int weight = 400;
        QRgb colour = 0xFF1B1C18;
        int gapAfter = 0;
    };

    CaptionedBoardPreview(OriginalAssets& assets, const QString& boardKey, QWidget* parent = nullptr);

    void setContent(QList<Caption> captions, std::optional<Formation> formation);
    void setLayoutWidth(int layoutWidth);
    FormationPreview* board() const noexcept { return board_; }

    // The height the content takes when laid out `width` wide.
    int naturalHeight(int width) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Placement {
        double scale = 1;
        double width = 0;
        QPointF origin;
    };
    Placement placement() const;
    int captionHeight() const;
    void placeBoard();

    QList<Caption> captions_;
    int layoutWidth_ = 0;
    FormationPreview* board_;
};

}  // namespace nuv
