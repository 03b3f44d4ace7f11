#pragma once

#include <QAbstractButton>
#include <QColor>

namespace nuv {

// A flat button that draws one simple line glyph (arrows, a cross, a plus) instead of an icon
// file, so the editor's small frame controls need no artwork.
class GlyphButton : public QAbstractButton {
    Q_OBJECT

  public:
    enum class Glyph { Back, Forward, Cross, Plus };

    // `glyphSize` is the side of the glyph in pixels, centred in the button.
    GlyphButton(Glyph glyph, int glyphSize, QWidget* parent = nullptr);

    Glyph glyph() const noexcept { return glyph_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    Glyph glyph_;
    int glyphSize_;
    bool hovered_ = false;
};

}  // namespace nuv
