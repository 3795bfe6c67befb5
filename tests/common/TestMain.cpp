// Test programs run with an offscreen QApplication, the program's fonts and the C locale.
#include "platform/Fonts.h"

#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    QLocale::setDefault(QLocale::c());
    return RUN_ALL_TESTS();
}
