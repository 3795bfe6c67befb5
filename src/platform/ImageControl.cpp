/*
 * Holds one bitmap in a widget and paints it unscaled from the top-left corner. The setters end in
 * update(), so painting happens later, from the event loop, with the bitmap as it is by then.
 */
#include "platform/ImageControl.h"

#include "platform/ImageFiles.h"

#include <QPainter>

ImageControl::ImageControl(QWidget* parent, const QString& name, const QRect& geometry, const QString& hint)
    : QWidget(parent)
{
    setObjectName(name);
    setGeometry(geometry);
    setHint(hint);
}

Bitmap& ImageControl::picture()
{
    if (picture_.isEmpty())
        picture_ = Bitmap(width(), height());
    // The repaint is only queued here, so it shows what the caller draws through the returned
    // reference, provided that is done before control returns to the event loop.
    update();
    return picture_;
}

void ImageControl::setPicture(const Bitmap& bitmap)
{
    picture_ = bitmap;
    pictureChanged();
}

void ImageControl::setPicture(const QImage& image)
{
    picture_.assign(image);
    pictureChanged();
}

void ImageControl::loadFromFile(const QString& path)
{
    setPicture(LoadPicture(path));
}

void ImageControl::setAutoSize(bool on)
{
    autoSize_ = on;
    pictureChanged();
}

void ImageControl::setTransparent(bool on)
{
    transparent_ = on;
    update();
}

void ImageControl::pictureChanged()
{
    if (autoSize_ && !picture_.isEmpty())
        resize(picture_.width(), picture_.height());
    update();
}

void ImageControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!transparent_)
        p.fillRect(rect(), FaceColor());
    if (!picture_.isEmpty())
        p.drawImage(0, 0, picture_.image());
}
