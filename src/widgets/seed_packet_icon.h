#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QWidget>
#include <optional>

namespace nuv {

// A drawn seed packet for the editor's seed-slot button, drawn in a design space of 18 x 18 units
// scaled to the icon's size, all in one colour: the surrounding icon colour, or 0xFF376B50.
class SeedPacketIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr QRgb kDefaultColour = 0xFF376B50;

    explicit SeedPacketIcon(int size = 16, QWidget* parent = nullptr);

    // The surrounding icon colour; none for the default. Repaints only when the colour changes.
    void setIconColour(std::optional<QColor> colour);
    QColor iconColour() const;

    // The packet drawn into a transparent image of size x size pixels.
    static QImage render(int size, const QColor& colour);
    // An icon for buttons, in `colour`.
    static QIcon icon(const QColor& colour, int size = 16);

    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    std::optional<QColor> colour_;
};

}  // namespace nuv
