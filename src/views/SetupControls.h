#pragma once
// The spectrogram set-up, the detection sensitivity and the picture switches in the lower right
// corner of the main window: the controls at their places, with their design values. What a
// control does when it changes is the window's, which connects them.

#include "views/SetupRules.h"

#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QWidget;
class SpinEdit;

// The band edges the edits take: the upper one up to the highest edge analysed; the lower one
// below it.
inline constexpr int UpperEdgeMax = HighestBandEdge;
inline constexpr int LowerEdgeMax = 1995;

struct SetupControls {
    QLabel *Label10, *Label11, *Label12, *Label13, *Label14, *Label15, *Label7, *Label2, *Label3;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3;
    SpinEdit *SpinEdit1, *SpinEdit2;
    QPushButton *Panel2, *Panel3;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6;
    QSlider* TrackBar1;
};

// The three groups on `panel`, over the frames of the set-up and the switches, whose hints they
// set.
SetupControls BuildSetupControls(QWidget* panel, QWidget* setupFrame, QWidget* switchesFrame);
// Runs `pressed` when a mouse button goes down on `control`, before its click.
void OnPress(QWidget* control, std::function<void()> pressed);
// The track bar's position in a tip above its thumb, while it moves.
void ShowPositionTip(QSlider* bar);
