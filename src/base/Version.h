#pragma once
// The program's version. It has one source, the project version in CMakeLists.txt, which the
// build hands to every layer; the package, --version, the caption, the About box and the
// bulletin's files all show this one.

#include <QString>

#ifndef PELORUS_VERSION
#error "PELORUS_VERSION comes from the build (CMakeLists.txt)"
#endif

inline QString ProgramVersion()
{
    return QStringLiteral(PELORUS_VERSION);
}
