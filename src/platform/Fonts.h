#pragma once
// Font faces the window is designed with ("Tahoma", "Segoe UI", "Segoe UI Semibold", "Arial")
// mapped, in this one place, to the nearest installed faces (Liberation Sans, then DejaVu Sans).
// A semibold face is asked for by weight, not by family name.

#include <QFont>
#include <QString>

void InstallFontSubstitutes();

// The design face at a size in pixels.
QFont DesignFontPx(const QString& face, int pixelSize);
// The design face at a size in points.
QFont DesignFontPt(const QString& face, int pointSize);
