// Large text drawn as an outline: the glyphs' path stroked in the stroke
// colour, then filled in the font colour. The background is not painted.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QWidget>

namespace velmora {

// The em size of the glyph path: the font's size in points, taken as pixels
// (a font 280 pixels high, i.e. 210 points at 96 dpi, gives em 210).
int OutlinedTextEmPixels(const QFont& font);

class TBrelmOutlinedText : public QWidget {
    Q_OBJECT
    // "caption" lets the language provider translate it like a label.
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
    explicit TBrelmOutlinedText(QWidget* parent = nullptr);

    QString Caption() const { return fCaption; }
    void SetCaption(const QString& caption);
    QColor FontColor() const { return fFontColor; }
    void SetFontColor(const QColor& color);
    int StrokeWidth() const { return fStrokeWidth; }
    void SetStrokeWidth(int width);
    QColor StrokeColor() const { return fStrokeColor; }
    void SetStrokeColor(const QColor& color);

    // The caption's glyphs as they are painted in the control (empty for no
    // caption), and the pen that outlines them: bevelled joins, so sharp
    // corners (an "M", a "w") show no spikes.
    QPainterPath GlyphPath() const;
    QPen OutlinePen() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString fCaption;
    QColor fFontColor;
    int fStrokeWidth = 3;
    QColor fStrokeColor{Qt::white};
};

}  // namespace velmora
