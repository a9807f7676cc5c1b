// A picture (PNG or JPEG) drawn anti-aliased inside a rounded clip, with an
// optional rounded edge around the picture and a rounded frame along the
// control's border. Photos from chips and cards come in here: they are
// decoded with an allocation limit, and a picture that does not decode is
// "no picture".
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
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

// Drops the gAMA chunk of a PNG of colour type 2, 3 or 6, so the file's gamma
// does not change the drawn colours; any other data is returned unchanged.
QByteArray StripPngGamma(const QByteArray& png);

class TBrelmCircularImage : public QWidget {
    Q_OBJECT
public:
    enum class TGraphicKind { None, Png, Jpeg };
    static constexpr int kMaxPictureMegabytes = 64;

    explicit TBrelmCircularImage(QWidget* parent = nullptr);

    // Setting a picture empties the other kind; a null image empties this kind.
    void SetPngImage(const QImage& image);
    void SetJpegImage(const QImage& image);
    // Encoded data: false (and that kind emptied) when it does not decode.
    bool SetPngData(const QByteArray& png);
    bool SetJpegData(const QByteArray& jpeg);
    bool LoadPNG(const QString& fileName);
    bool LoadJPEG(const QString& fileName);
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
