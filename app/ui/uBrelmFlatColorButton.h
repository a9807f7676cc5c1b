// A flat, anti-aliased colour button: a rounded rectangle in the colour of
// its state (normal, hovered, pressed, disabled), an optional border, the
// caption and an optional picture from an image list beside it.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <vector>
class QAction;

namespace velmora {

// A list of same-sized pictures addressed by index or by name.
class TBrelmImageList : public QObject {
    Q_OBJECT
public:
    explicit TBrelmImageList(QSize size, QObject* parent = nullptr);
    QSize ImageSize() const { return fSize; }
    int Count() const { return static_cast<int>(fItems.size()); }
    // Adds a picture (scaled to the list's size when painted); gives its index.
    int Add(const QIcon& icon, const QString& name = QString());
    void Clear();
    QIcon Icon(int index) const;
    QString NameOf(int index) const;
    int IndexOf(const QString& name) const;  // -1 when absent

signals:
    void Changed();

private:
    struct Item {
        QIcon icon;
        QString name;
    };
    QSize fSize;
    std::vector<Item> fItems;
};

enum class TColorButtonImagePos { bpLeft, bpRight, bpTop, bpBottom };

// Where the picture and the caption go inside a button of size (w, h).
struct TFlatButtonLayout {
    bool hasImage = false;
    QPoint image;
    QPoint text;
};
// The corner diameter: min(w, h, 2 x radius), at least 1.
int FlatButtonCornerDiameter(int width, int height, int borderRadius);
TFlatButtonLayout FlatButtonContentLayout(QSize area, QSize textSize, QSize imageSize, bool hasImage,
                                          bool hasCaption, TColorButtonImagePos pos, int imageOffset);

// A property that repaints the control when it changes.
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

class TBrelmFlatColorButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TBrelmFlatColorButton(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);

    BRELM_PROP(QColor, Color)
    BRELM_PROP(QColor, FontColor)
    BRELM_PROP(QColor, HoverColor)
    BRELM_PROP(QColor, HoverTextColor)
    BRELM_PROP(QColor, PopupColor)
    BRELM_PROP(QColor, PopUpTextColor)
    BRELM_PROP(QColor, DisabledColor)
    BRELM_PROP(QColor, DisabledTextColor)
    BRELM_PROP(bool, BorderDraw)
    BRELM_PROP(QColor, BorderColor)
    BRELM_PROP(int, BorderWidth)
    BRELM_PROP(int, BorderRadius)
    BRELM_PROP(bool, ImageDraw)
    BRELM_PROP(TColorButtonImagePos, ImagePosition)
    BRELM_PROP(int, ImageOffset)

    TBrelmImageList* Images() const { return fImages; }
    void SetImages(TBrelmImageList* images);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int index);
    QString ImageName() const { return fImageName; }
    void SetImageName(const QString& name);

    // Links the button to an action: its caption, enabled state and
    // visibility follow the action, and a click triggers it.
    void SetAction(QAction* action);
    QAction* Action() const { return fAction; }

    QSize sizeHint() const override { return {75, 25}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void syncFromAction();

    QColor fColor, fFontColor;
    QColor fHoverColor{Qt::black}, fHoverTextColor{Qt::black};
    QColor fPopupColor{Qt::black}, fPopUpTextColor{Qt::black};
    QColor fDisabledColor{Qt::black}, fDisabledTextColor{Qt::black};
    bool fBorderDraw = true;
    QColor fBorderColor{Qt::white};
    int fBorderWidth = 0;
    int fBorderRadius = 8;
    QPointer<TBrelmImageList> fImages;
    QMetaObject::Connection fImagesConnection;
    int fImageIndex = -1;
    QString fImageName;
    bool fImageDraw = true;
    TColorButtonImagePos fImagePosition = TColorButtonImagePos::bpLeft;
    int fImageOffset = 0;
    QPointer<QAction> fAction;
    bool fHovering = false;
    bool fPressed = false;
};

#undef BRELM_PROP

}  // namespace velmora
