/*
 * Paints an ellipse filling the widget and asks for a repaint only when the colour really changes.
 */
#include "platform/ShapeControl.h"

#include <QPainter>

ShapeControl::ShapeControl(QWidget* parent, const QString& name, const QRect& geometry) : QWidget(parent)
{
    setObjectName(name);
    setGeometry(geometry);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ShapeControl::setBrushColor(const QColor& color)
{
    if (color == brush_)
        return;
    brush_ = color;
    update();
}

void ShapeControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(brush_);
    // Half a pixel inward on each side keeps the outline inside the widget.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
