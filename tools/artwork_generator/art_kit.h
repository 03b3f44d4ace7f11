#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <functional>

namespace nuv::art {

// A small deterministic random source (the same numbers on every machine and library).
class Rng {
public:
    explicit Rng(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    double uniform() { return (next() & 0xFFFFFF) / double(0x1000000); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
    std::uint32_t state_;
};

inline QColor rgb(std::uint32_t value) { return QColor::fromRgb(value); }

// Eye expression shared by every face.
enum class Mood { Normal, Blink, Angry, Asleep, Happy };

// The pose of one frame: the sheet row and column, and a phase in 0..1 along the row.
struct Pose {
    int row = 0;
    int col = 0;
    int cols = 1;
    double phase() const { return cols <= 1 ? 0.0 : double(col) / cols; }
    double bob(double amplitude) const;  // a small up-and-down offset
    double sway(double amplitude) const;
    Mood mood = Mood::Normal;
};

// The house style: a dark outline of the fill's own hue and a soft light from the top left.
QColor outlineOf(const QColor& fill);
QBrush shaded(const QColor& fill, const QRectF& box);
void blob(QPainter& p, const QPainterPath& path, const QColor& fill, double outline = 1.4);
void ellipseBlob(QPainter& p, const QRectF& box, const QColor& fill, double outline = 1.4);
void roundBlob(QPainter& p, const QRectF& box, double radius, const QColor& fill, double outline = 1.4);
QPainterPath leafPath(QPointF base, QPointF tip, double width);
void leaf(QPainter& p, QPointF base, QPointF tip, double width, const QColor& fill);
void stem(QPainter& p, const QPainterPath& path, double width, const QColor& fill);
void stemLine(QPainter& p, QPointF a, QPointF b, double width, const QColor& fill);
void groundLeaves(QPainter& p, QPointF feet, const QColor& fill, double spread = 1.0);
void eye(QPainter& p, QPointF centre, double radius, Mood mood, QPointF look = QPointF(1, 0));
void eyes(QPainter& p, QPointF centre, double gap, double radius, Mood mood, QPointF look = QPointF(1, 0));
void smile(QPainter& p, QPointF centre, double width, double depth, double pen = 1.4);
void highlight(QPainter& p, const QRectF& box, double alpha = 0.35);
void zzz(QPainter& p, QPointF at, double size);
// The brain of the lawn's left edge, its 32 x 24 outline's top-left at `at`.
void brain(QPainter& p, QPointF at);
// `count` triangular spikes standing on the line y = 74 from x = 10 on, `step` apart and
// 2 x `halfWidth` wide; every second one `drop` lower than `tipY`.
void spikeRow(QPainter& p, int count, double step, double halfWidth, double tipY, double drop,
              const QColor& fill);
QPainterPath starPath(QPointF centre, double outer, double inner, int points, double rotation = -90);

// Renders `draw` into a transparent image of `logical` size at `pixelScale` pixels per unit.
QImage render(QSizeF logical, double pixelScale, const std::function<void(QPainter&)>& draw);

}  // namespace nuv::art
