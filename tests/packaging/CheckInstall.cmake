# Installs the build into a fresh prefix and checks what a desktop, a user service and a
# software centre need.
# cmake -DBUILD=<build folder> -DPREFIX=<empty folder> -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE rc
                OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/pelorus share/applications/pelorus.desktop share/icons/hicolor/256x256/apps/pelorus.png
        share/icons/hicolor/32x32/apps/pelorus.png lib/systemd/user/pelorus.service
        share/man/man1/pelorus.1.gz share/metainfo/org.pelorus.Pelorus.metainfo.xml
        share/doc/pelorus/copyright share/doc/pelorus/changelog.gz)
    if(NOT EXISTS "${PREFIX}/${f}")
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
file(READ "${PREFIX}/share/applications/pelorus.desktop" desktop)
foreach(line "Exec=pelorus" "Icon=pelorus" "Type=Application")
    string(FIND "${desktop}" "${line}" at)
    if(at LESS 0)
        message(FATAL_ERROR "pelorus.desktop lacks ${line}")
    endif()
endforeach()
file(READ "${PREFIX}/lib/systemd/user/pelorus.service" unit)
# The service names the program where this install put it, whatever prefix the build had.
string(FIND "${unit}" "\nExecStart=${PREFIX}/bin/pelorus --headless\n" at)
if(at LESS 0)
    message(FATAL_ERROR "the user service does not start ${PREFIX}/bin/pelorus --headless:\n${unit}")
endif()
execute_process(COMMAND "${PREFIX}/bin/pelorus" --version OUTPUT_VARIABLE version RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT version MATCHES "^Pelorus")
    message(FATAL_ERROR "the installed program does not run: ${rc} ${version}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
