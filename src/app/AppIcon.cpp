#include "app/AppIcon.h"

// Outside any namespace: the macro declares the resource's own registration function.
static void LoadIconResources()
{
    // The pictures live in a static library: their resource must be registered by hand.
    Q_INIT_RESOURCE(pelorus);
}

QIcon ApplicationIcon()
{
    static const bool loaded = (LoadIconResources(), true);
    Q_UNUSED(loaded);
    QIcon icon;
    for (int size : {32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/pelorus/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}
