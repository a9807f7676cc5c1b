// A picture (PNG or JPEG) drawn anti-aliased inside a rounded clip, with an
// optional rounded edge around the picture and a rounded frame along the
// control's border. It takes pictures already decoded: photos from chips and
// cards are decoded by the picture helper (app/clients/bounded_photo), never
// in the program's process.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace velmora {

enum class TCircFitType { ftFit, ftCover, ftSquare };

// Destination D in the control and source S in the picture.
struct TCircularImageGeometry {
    QRect destination;
    QRect source;
};
TCircularImageGeometry CircularImageGeometry(QSize control, QSize picture, bool hasPicture, TCircFitType fit,
                                             int padding);

class TBrelmCircularImage : public QWidget {
    Q_OBJECT
public:
    enum class TGraphicKind { None, Png, Jpeg };

    explicit TBrelmCircularImage(QWidget* parent = nullptr);

    // Setting a picture empties the other kind; a null image empties this kind.
    void SetPngImage(const QImage& image);
    void SetJpegImage(const QImage& image);
    QImage PngImage() const { return fPng; }
    QImage JpegImage() const { return fJpeg; }
    // The PNG when there is one, else the JPEG, else none.
    TGraphicKind AsGraphic() const;
    QImage Graphic() const;
    void SetEmpty();

#define BRELM_PROP(Type, Name)        \
    Type Name() const                 \
    {                                 \
        return f##Name;               \
    }                                 \
    void Set##Name(const Type& value) \
    {                                 \
        if (f##Name == value) return; \
        f##Name = value;              \
        update();                     \
    }
    BRELM_PROP(TCircFitType, FitType)
    BRELM_PROP(int, ImagePadding)
    BRELM_PROP(bool, DrawEdge)
    BRELM_PROP(QColor, EdgeColor)
    BRELM_PROP(int, EdgeWidth)
    BRELM_PROP(int, EdgeRadius)
    BRELM_PROP(bool, DrawFrame)
    BRELM_PROP(QColor, FrameColor)
    BRELM_PROP(int, FrameWidth)
    BRELM_PROP(int, FrameRadius)
    BRELM_PROP(bool, Transparent)
    BRELM_PROP(QColor, Color)
    BRELM_PROP(int, PngOptions)
#undef BRELM_PROP

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage fPng, fJpeg;
    TCircFitType fFitType = TCircFitType::ftFit;
    int fImagePadding = 0;
    bool fDrawEdge = true;
    QColor fEdgeColor{Qt::white};
    int fEdgeWidth = 8;
    int fEdgeRadius = 16;
    bool fDrawFrame = false;
    QColor fFrameColor{128, 128, 128};
    int fFrameWidth = 4;
    int fFrameRadius = 4;
    bool fTransparent = true;
    QColor fColor;
    int fPngOptions = 0;
};

}  // namespace velmora
