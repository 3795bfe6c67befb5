#!/usr/bin/env bash
# Checks the layers of src/: a file includes headers of its own folder and of the folders its
# layer uses only, no subsystem folder includes the main window's header, and the layers
# without widgets or files stay so. Prints every offending include; the exit status is 1 when
# there is one.
#   base < platform < dsp < audio, recording, views, bulletin < station < archive, status < app
# Each layer may use the layers below it that it does use today, and nothing else: a new
# dependency is a decision, taken here.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root/src"

# The folders each folder may include besides itself.
declare -A allowed=(
    [base]=""
    [platform]="base"
    [dsp]="base"
    [audio]="base platform"
    [recording]="base platform"
    [views]="base platform"
    [bulletin]="base platform"
    [station]="base platform dsp audio recording views bulletin"
    [archive]="base recording station"
    [status]="base platform recording station"
    [app]="base platform views bulletin station archive status"
)
# Qt headers that a layer without widgets, or without files, must not include.
no_widgets='<(QtWidgets|QtGui|QtCharts|QtMultimedia|QWidget|QMainWindow|QImage|QPixmap|QPainter|QColor|QChart[A-Za-z]*|QAudio[A-Za-z]*)(/[A-Za-z]*)?>'
no_files='<(QFile|QFileInfo|QDir|QSaveFile|QTextStream|fstream|cstdio|stdio\.h)>'
# The headers of widgets, which the station, running without a window, never includes.
widgets='<(QtWidgets|QtCharts|QWidget|QMainWindow|QDialog|QApplication|QLabel|QAction|QMenu|QMenuBar|QMessageBox|QStatusBar|QFrame|QCheckBox|QComboBox|QSlider|QSpinBox|QLineEdit|QPushButton|QRadioButton|QToolTip|QGraphics[A-Za-z]*|QChart[A-Za-z]*|Q[A-Za-z]*Layout|Q[A-Za-z]*Series|Q[A-Za-z]*Axis)(/[A-Za-z]*)?>'
# The project's headers that declare widgets.
widget_headers='"(platform/(ImageControl|SpinEdit|ShapeControl|SmallChartView|DayCharts|WindowCapture)|views/(AboutBox|ProcessingView)|bulletin/(ObserverForm|UploadAccountDialog)|app/[A-Za-z0-9]+)\.h"'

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
            echo "$file: includes $header, of a layer that $folder does not use"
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
    if [[ "$folder" == station || "$folder" == archive ]] &&
        grep -qE "#[[:space:]]*include[[:space:]]*($widgets|$widget_headers)" "$file"; then
        echo "$file: $folder runs without a window and includes no widget header"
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
