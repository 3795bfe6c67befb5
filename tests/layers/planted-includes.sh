#!/usr/bin/env bash
# The layer check against includes planted in a copy of src/: the copy as it is passes, and each
# planted include of the table fails the check with its own reason.
set -uo pipefail
root="${1:?the root folder of the project}"
check="$root/scripts/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cp -r "$root/src" "$work/src"
if ! "$check" "$work" >/dev/null; then
    echo "FAIL: the unchanged sources do not pass"
    "$check" "$work"
    exit 1
fi

# file | line planted at its top | what the check must say
table=(
    'recording/DataFiles.cpp|#include "bulletin/Bulletin.h"|of a layer that recording does not use'
    'recording/DataFiles.cpp|#include "dsp/PeakList.h"|of a layer that recording does not use'
    'base/Numbers.cpp|#include "platform/Canvas.h"|of a layer that base does not use'
    'views/Palette.cpp|#include "station/Station.h"|of a layer that views does not use'
    'station/Station.h|#include "status/StatusServer.h"|of a layer that station does not use'
    'status/StatusPage.cpp|#include "app/CommandLine.h"|of a layer that status does not use'
    'bulletin/Bulletin.cpp|#include "app/Unit1.h"|a subsystem knows the main window'
    'dsp/PeakList.cpp|#include <QWidget>|dsp has no widgets'
    'dsp/PeakList.cpp|#include <QFile>|dsp touches no files'
    'station/Station.cpp|#include <QWidget>|station runs without a window'
    'station/StationPass.cpp|  #  include <QtWidgets/QLabel>|station runs without a window'
    'station/StationRollovers.cpp|#include <QChartView>|station runs without a window'
    'station/StationPictures.cpp|#include "platform/ImageControl.h"|station runs without a window'
    'station/StationControl.cpp|#include "bulletin/ObserverForm.h"|station runs without a window'
    'extra/Helper.cpp|#include "base/Numbers.h"|is not a layer of the list'
)

failures=0
for row in "${table[@]}"; do
    IFS='|' read -r file line reason <<<"$row"
    rm -rf "$work/src"
    cp -r "$root/src" "$work/src"
    mkdir -p "$(dirname "$work/src/$file")"
    { echo "$line"; cat "$root/src/$file" 2>/dev/null; } >"$work/src/$file"
    out="$("$check" "$work" 2>&1)"
    status=$?
    if [[ $status -ne 1 || "$out" != *"$file"*"$reason"* ]]; then
        echo "FAIL: '$line' in $file: status $status, said: $out"
        failures=$((failures + 1))
    fi
done
echo "${#table[@]} planted includes, $failures not caught"
[[ $failures -eq 0 ]]
