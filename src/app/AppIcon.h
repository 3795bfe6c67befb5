#pragma once
// The application's icon, in the sizes the desktop asks for; the same picture the installed
// .desktop file names.

#include <QIcon>

QIcon ApplicationIcon();
