#include "app/ui/uBrelmFlatColorButton.h"

#include <QAction>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/ui/draw_helpers.h"

namespace velmora {

// --- image list --------------------------------------------------------------

TBrelmImageList::TBrelmImageList(QSize size, QObject* parent) : QObject(parent), fSize(size) {}

int TBrelmImageList::Add(const QIcon& icon, const QString& name)
{
    fItems.push_back({icon, name});
    emit Changed();
    return Count() - 1;
}

void TBrelmImageList::Clear()
{
    fItems.clear();
    emit Changed();
}

QIcon TBrelmImageList::Icon(int index) const
{
    return index >= 0 && index < Count() ? fItems[static_cast<size_t>(index)].icon : QIcon();
}

QString TBrelmImageList::NameOf(int index) const
{
    return index >= 0 && index < Count() ? fItems[static_cast<size_t>(index)].name : QString();
}

int TBrelmImageList::IndexOf(const QString& name) const
{
    if (name.isEmpty()) return -1;
    for (int i = 0; i < Count(); ++i)
        if (fItems[static_cast<size_t>(i)].name == name) return i;
    return -1;
}

// --- geometry ----------------------------------------------------------------

int FlatButtonCornerDiameter(int width, int height, int borderRadius)
{
    return std::max(1, std::min({width, height, 2 * borderRadius}));
}

TFlatButtonLayout FlatButtonContentLayout(QSize area, QSize textSize, QSize imageSize, bool hasImage,
                                          bool hasCaption, TColorButtonImagePos pos, int imageOffset)
{
    const int tw = textSize.width(), th = textSize.height();
    TFlatButtonLayout out;
    if (!hasImage) {
        out.text = {(area.width() - tw) / 2, (area.height() - th) / 2};
        return out;
    }
    out.hasImage = true;
    const int iw = imageSize.width(), ih = imageSize.height();
    const int gap = hasCaption ? 8 : 0;
    const bool across = pos == TColorButtonImagePos::bpLeft || pos == TColorButtonImagePos::bpRight;
    const int boxW = across ? iw + tw + gap + imageOffset : std::max(iw, tw);
    const int boxH = across ? std::max(th, ih) : th + ih + gap + imageOffset;
    const int bx = (area.width() - boxW) / 2, by = (area.height() - boxH) / 2;
    switch (pos) {
        case TColorButtonImagePos::bpLeft:
            out.image = {bx, by + (boxH - ih) / 2};
            out.text = {bx + iw + imageOffset + gap, by + (boxH - th) / 2};
            break;
        case TColorButtonImagePos::bpRight:
            out.text = {bx, by + (boxH - th) / 2};
            out.image = {bx + tw + gap + imageOffset, by + (boxH - ih) / 2};
            break;
        case TColorButtonImagePos::bpTop:
            out.image = {bx + (boxW - iw) / 2, by};
            out.text = {bx + (boxW - tw) / 2, by + ih + gap + imageOffset};
            break;
        case TColorButtonImagePos::bpBottom:
            out.text = {bx + (boxW - tw) / 2, by};
            out.image = {bx + (boxW - iw) / 2, by + th + gap + imageOffset};
            break;
    }
    return out;
}

// --- the button ----------------------------------------------------------------

TBrelmFlatColorButton::TBrelmFlatColorButton(QWidget* parent) : QAbstractButton(parent)
{
    fColor = palette().color(QPalette::Window);
    fFontColor = palette().color(QPalette::WindowText);
    setText(QStringLiteral("Button Text"));
    setAttribute(Qt::WA_Hover);
    resize(sizeHint());
}

void TBrelmFlatColorButton::SetCaption(const QString& caption)
{
    setText(caption);
    update();
}

void TBrelmFlatColorButton::SetImages(TBrelmImageList* images)
{
    if (fImages == images) return;
    QObject::disconnect(fImagesConnection);
    fImages = images;
    if (images) {
        fImagesConnection = connect(images, &TBrelmImageList::Changed, this, [this] {
            // Keep index and name in step with the new content.
            if (fImages && !fImageName.isEmpty() && fImages->IndexOf(fImageName) >= 0)
                fImageIndex = fImages->IndexOf(fImageName);
            update();
        });
        if (!fImageName.isEmpty() && images->IndexOf(fImageName) >= 0)
            fImageIndex = images->IndexOf(fImageName);
        else if (fImageIndex >= 0)
            fImageName = images->NameOf(fImageIndex);
    }
    update();
}

void TBrelmFlatColorButton::SetImageIndex(int index)
{
    fImageIndex = index;
    fImageName = fImages ? fImages->NameOf(index) : QString();
    update();
}

void TBrelmFlatColorButton::SetImageName(const QString& name)
{
    fImageName = name;
    if (fImages) fImageIndex = fImages->IndexOf(name);
    update();
}

void TBrelmFlatColorButton::SetAction(QAction* action)
{
    if (fAction) disconnect(fAction, nullptr, this, nullptr);
    fAction = action;
    LinkControlToAction(this, action);
    if (!action) return;
    connect(action, &QAction::changed, this, &TBrelmFlatColorButton::syncFromAction);
    connect(this, &QAbstractButton::clicked, action, [action] { action->trigger(); });
    syncFromAction();
}

void TBrelmFlatColorButton::syncFromAction()
{
    if (!fAction) return;
    SetCaption(fAction->text());
    setEnabled(fAction->isEnabled());
    setVisible(fAction->isVisible());
}

void TBrelmFlatColorButton::enterEvent(QEnterEvent* event)
{
    fHovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TBrelmFlatColorButton::leaveEvent(QEvent* event)
{
    fHovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TBrelmFlatColorButton::mousePressEvent(QMouseEvent* event)
{
    fPressed = true;
    update();
    QAbstractButton::mousePressEvent(event);
}

void TBrelmFlatColorButton::mouseReleaseEvent(QMouseEvent* event)
{
    fPressed = false;
    update();
    QAbstractButton::mouseReleaseEvent(event);
}

void TBrelmFlatColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    p.setFont(font());

    QRect r = rect();
    QColor fill = fColor, textColor = fFontColor;
    if (!isEnabled()) {
        fill = fDisabledColor;
        textColor = fDisabledTextColor;
    } else if (fPressed) {
        fill = fPopupColor;
        textColor = fPopUpTextColor;
    } else if (fHovering) {
        fill = fHoverColor;
        textColor = fHoverTextColor;
    }
    fill.setAlpha(255);
    textColor.setAlpha(255);

    if (fBorderDraw) {
        const int s = fBorderWidth / 2;
        r.adjust(s, s, -s, -s);
    }
    const int d = FlatButtonCornerDiameter(r.width(), r.height(), fBorderRadius);
    const QPainterPath path = BrelmRoundedRectPath(r, d);
    p.fillPath(path, fill);
    if (fBorderDraw && fBorderWidth > 0)
        p.strokePath(path, QPen(fBorderColor, fBorderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));

    const QString caption = text();
    const QFontMetrics fm(font());
    const QSize textSize(fm.horizontalAdvance(caption), fm.height());
    const bool hasImage = fImageDraw && fImages && fImageIndex >= 0 && fImageIndex < fImages->Count();
    const QSize imageSize = fImages ? fImages->ImageSize() : QSize();
    const TFlatButtonLayout lay = FlatButtonContentLayout(r.size(), textSize, imageSize, hasImage,
                                                          !caption.isEmpty(), fImagePosition, fImageOffset);
    if (lay.hasImage) {
        const QPixmap pm =
            fImages->Icon(fImageIndex).pixmap(imageSize, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        p.drawPixmap(QRect(lay.image, imageSize), pm);
    }
    if (!caption.isEmpty()) {
        // The caption as written (no mnemonic), on a background of the fill.
        p.setPen(textColor);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(fill);
        p.drawText(QRect(lay.text, textSize), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
    }
}

}  // namespace velmora
