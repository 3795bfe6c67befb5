#!/usr/bin/env bash
# Checks the layers of src/: a file includes headers of its own folder and of the folders below
# it only, no subsystem folder includes the main window's header, and the layers without widgets
# or files stay so. Prints every offending include; the exit status is 1 when there is one.
#   base < platform < dsp < audio, recording, views, bulletin < status < app
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root/src"

# The folders each folder may include besides itself.
declare -A allowed=(
    [base]=""
    [platform]="base"
    [dsp]="base"
    [audio]="base platform"
    [recording]="base platform dsp"
    [views]="base platform dsp"
    [bulletin]="base platform dsp recording views"
    [status]="base platform dsp recording views bulletin"
    [app]="base platform dsp audio recording views bulletin status"
)
# Qt headers that a layer without widgets, or without files, must not include.
no_widgets='<(QtWidgets|QtGui|QtCharts|QtMultimedia|QWidget|QMainWindow|QImage|QPixmap|QPainter|QColor|QChart[A-Za-z]*|QAudio[A-Za-z]*)(/[A-Za-z]*)?>'
no_files='<(QFile|QFileInfo|QDir|QSaveFile|QTextStream|fstream|cstdio|stdio\.h)>'

status=0
while IFS= read -r file; do
    folder="${file%%/*}"
    if [[ -z "${allowed[$folder]+set}" ]]; then
        echo "$file: folder '$folder' is not a layer of the list"
        status=1
        continue
    fi
    while IFS= read -r line; do
        header="${line#*\"}"
        header="${header%%\"*}"
        target="${header%%/*}"
        [[ "$header" == */* ]] || continue
        [[ "$target" == "$folder" ]] && continue
        if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
            echo "$file: includes $header, of a layer that is not below $folder"
            status=1
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    if [[ "$folder" != app ]] && grep -qE '#[[:space:]]*include[[:space:]]*"app/Unit1\.h"|\bTForm1\b' "$file"; then
        echo "$file: a subsystem knows the main window (app/Unit1.h or TForm1)"
        status=1
    fi
    if [[ "$folder" == base || "$folder" == dsp ]] && grep -qE "#[[:space:]]*include[[:space:]]*$no_widgets" "$file"; then
        echo "$file: $folder has no widgets"
        status=1
    fi
    if [[ "$folder" == dsp ]] && grep -qE "#[[:space:]]*include[[:space:]]*$no_files" "$file"; then
        echo "$file: dsp touches no files"
        status=1
    fi
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)

if [[ $status -eq 0 ]]; then
    echo "layers: every include points down"
fi
exit $status
