#include "platform/WindowCapture.h"

#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <stdexcept>

QImage CaptureWidgetRect(QWidget* widget, const QRect& rect)
{
    if (!widget)
        throw std::runtime_error("No window to capture.");
    if (rect.width() <= 0 || rect.height() <= 0)
        throw std::runtime_error("Empty capture rectangle.");
    QWidget* source = widget;
    if (auto* main = qobject_cast<QMainWindow*>(widget); main && main->centralWidget())
        source = main->centralWidget();

    QImage picture(rect.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    const QRect inside = rect.intersected(source->rect());
    if (!inside.isEmpty()) {
        // grab() renders at the screen's pixel ratio; the picture is in window pixels.
        QPixmap grabbed = source->grab(inside);
        grabbed.setDevicePixelRatio(1.0);
        QImage part = grabbed.toImage();
        if (part.size() != inside.size())
            part = part.scaled(inside.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QPainter p(&picture);
        p.drawImage(inside.topLeft() - rect.topLeft(), part);
    }
    return picture;
}
