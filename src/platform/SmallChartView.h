#pragma once
// A chart view for charts smaller than Qt Charts' own layout allows: Qt gives each axis at most
// 40 % of the chart's width or height and cuts every label that does not fit into "...", so a
// 92-pixel-high signal chart or a 32-pixel-wide scale would lose all their labels. This view
// keeps the plot area where it is told, lays the chart out on a scene larger than itself so
// that each axis gets the room it asks for, and shows only its own size of that scene.

#include <QChartView>

class SmallChartView : public QChartView {
    Q_OBJECT
public:
    SmallChartView(QChart* chart, QWidget* parent = nullptr);
    // The plot area in the view's pixels.
    void setPlotRect(const QRectF& rect);
    QRectF plotRect() const { return plotRect_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();
    QRectF plotRect_;
};
