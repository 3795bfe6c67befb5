#pragma once
// A rectangle of a window as a picture. The widget renders itself afresh (QWidget::grab), so the
// picture shows the window's views even while it is covered by other windows, minimised, never
// shown (headless) or on the offscreen platform, and the window's state is left untouched.

#include <QImage>
#include <QRect>

class QWidget;

// `rect` in the widget's own coordinates; a main window is read through its central widget, so
// coordinates are those of its client area. The picture is always rect's size: parts of the
// rectangle outside the widget are black.
QImage CaptureWidgetRect(QWidget* widget, const QRect& rect);

// The whole widget as a picture, as the screen shows it: a chart lays itself out only when the
// event loop next runs, so a picture taken right after its data changed would show the axis
// ticks of the range before; every chart in the widget is laid out first.
QImage RenderWidget(QWidget* widget);
