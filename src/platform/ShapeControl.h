#pragma once
// A shape control of the window: a circle filling its rectangle, drawn with a black pen in its
// brush colour. Setting the colour repaints it, so it always shows the colour last set.

#include <QColor>
#include <QWidget>

class ShapeControl : public QWidget {
    Q_OBJECT
public:
    ShapeControl(QWidget* parent, const QString& name, const QRect& geometry);
    const QColor& brushColor() const { return brush_; }
    void setBrushColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor brush_ = Qt::white;
};
