#include "platform/SmallChartView.h"

#include <QChart>
#include <QResizeEvent>

namespace {
// The scene is this many times the view's size, so 40 % of it is more than any axis needs.
constexpr qreal SceneFactor = 4;
} // namespace

SmallChartView::SmallChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void SmallChartView::setPlotRect(const QRectF& rect)
{
    plotRect_ = rect;
    layOut();
}

void SmallChartView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    layOut();
}

void SmallChartView::layOut()
{
    const QSizeF own = size();
    chart()->resize(own * SceneFactor);
    if (!plotRect_.isEmpty())
        chart()->setPlotArea(plotRect_);
    setSceneRect(QRectF(QPointF(0, 0), own));
}
