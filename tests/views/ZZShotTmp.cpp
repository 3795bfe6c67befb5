/*
 * Renders one line chart in four axis styles and saves each as a PNG under /tmp for comparison by
 * eye; nothing is asserted. The loop index is a bit mask: bit 0 switches locale and fonts, bit 1
 * switches tick placement and view height.
 */
#include "TestSupport.h"
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QLineSeries>
#include <QValueAxis>
#include <QGraphicsLayout>
#include <cmath>
#include <gtest/gtest.h>
#include "platform/Fonts.h"
TEST(ZZShot, Variants)
{
    for (int v = 0; v < 4; ++v) {
        auto* chart = new QChart();
        chart->legend()->hide();
        chart->setMargins(QMargins(0, 0, 0, 0));
        chart->layout()->setContentsMargins(0, 0, 0, 0);
        chart->setBackgroundRoundness(0);
        if (v & 1) { chart->setLocalizeNumbers(true); chart->setLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
        auto* s = new QLineSeries(chart);
        s->append(0, 0); s->append(4, 1);
        chart->addSeries(s);
        auto* ax = new QValueAxis(chart);
        ax->setRange(0, 4.096);
        // Ticks fall at multiples of 0.5 from 0, so the last is 4.0 and the 4.096 range end gets
        // none.
        if (v & 2) { ax->setTickType(QValueAxis::TicksDynamic); ax->setTickAnchor(0); ax->setTickInterval(0.5); }
        ax->setLabelFormat("%g");
        ax->setLabelsFont((v & 1 ? DesignFontPt("Segoe UI Semibold", 8) : QFont()));
        ax->setTitleFont((v & 1 ? DesignFontPt("Segoe UI Semibold", 8) : QFont()));
        ax->setTitleText("Audio buffer [s]");
        chart->addAxis(ax, Qt::AlignBottom);
        s->attachAxis(ax);
        // The view takes ownership of the chart, so both go at the end of each pass.
        QChartView view(chart);
        view.resize(327, v >= 2 ? 300 : 92);
        view.show();
        // No event loop runs here, so posted events are delivered by hand before the grab.
        QCoreApplication::sendPostedEvents();
        view.grab().save(QString("/tmp/v%1.png").arg(v));
    }
}
