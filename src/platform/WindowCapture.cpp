/*
 * Both entry points refuse a null widget with std::runtime_error and bring chart layouts up to
 * date before grabbing. The whole-widget path returns the grab at the screen's pixel ratio. The
 * rectangle path pastes the part inside the widget onto a black canvas.
 */
#include "platform/WindowCapture.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <stdexcept>

namespace {

void layOutChartsNow(QWidget* widget)
{
    // findChildren leaves out the widget itself, so a chart view passed in directly is added by
    // hand.
    QList<QChartView*> views = widget->findChildren<QChartView*>();
    if (auto* view = qobject_cast<QChartView*>(widget))
        views.prepend(view);
    for (QChartView* view : views)
        if (view->chart() && view->chart()->layout())
            view->chart()->layout()->activate();
}

} // namespace

QImage RenderWidget(QWidget* widget)
{
    if (!widget)
        throw std::runtime_error("No window to capture.");
    layOutChartsNow(widget);
    return widget->grab().toImage();
}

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
        layOutChartsNow(source);
        // grab() renders at the screen's pixel ratio; the picture is in window pixels.
        QPixmap grabbed = source->grab(inside);
        // With a ratio of 2 left on it, the part would be drawn at half its width and height.
        grabbed.setDevicePixelRatio(1.0);
        QImage part = grabbed.toImage();
        if (part.size() != inside.size())
            part = part.scaled(inside.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QPainter p(&picture);
        // A rect starting at x = -10 has its inside part start at 0, so it is drawn at x = 10.
        p.drawImage(inside.topLeft() - rect.topLeft(), part);
    }
    return picture;
}
