#include "platform/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

QFont designFace(const QString& face)
{
    QString family = face;
    int weight = QFont::Normal;
    if (face.endsWith(QLatin1String(" Semibold"), Qt::CaseInsensitive)) {
        family = face.left(face.size() - 9);
        weight = QFont::DemiBold;
    }
    QFont f(family);
    f.setWeight(static_cast<QFont::Weight>(weight));
    // The platform's font smoothing: aliased text at these small sizes reads jagged and unevenly
    // spaced.
    return f;
}

} // namespace

void InstallFontSubstitutes()
{
    const QStringList families = QFontDatabase::families();
    auto present = [&](const QString& f) { return families.contains(f, Qt::CaseInsensitive); };
    // Liberation Sans first: its widths are close to those the captions and labels were placed
    // for, where DejaVu Sans, a wide face, runs captions past their boxes and the colorgram's
    // title into its neighbour.
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    for (const QString& face :
         {QStringLiteral("Tahoma"), QStringLiteral("Segoe UI"), QStringLiteral("Arial")})
        if (!present(face))
            QFont::insertSubstitutions(face, sans);
}

QFont DesignFontPx(const QString& face, int pixelSize)
{
    QFont f = designFace(face);
    f.setPixelSize(pixelSize);
    return f;
}

QFont DesignFontPt(const QString& face, int pointSize)
{
    QFont f = designFace(face);
    f.setPointSize(pointSize);
    return f;
}
