// Detection control: the set-up steps of a run, "Start", "Stop", "Exit", closing the window,
// the watchdog with its hot restart, and the small boxes of the main window.
#include "app/Unit1.h"
#include "base/Numbers.h"
#include "base/Sequence.h"
#include "base/TimedWait.h"

#include <QAction>
#include <QChartView>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QStatusBar>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>

namespace {
// The spectrogram's design width, for a start-up that ended before the views were made.
constexpr int DesignSpectrogramWidth = 587;
} // namespace

void TForm1::InitTimers()
{
    const qint32 rate = AudioIn1 ? AudioIn1->FrameRate() : FR;
    const int width = Image2 ? Image2->width() : DesignSpectrogramWidth;
    // The time the spectrogram takes to scroll through its whole width, a column per buffer.
    if (rate > 0)
        Timer1->setInterval(static_cast<int>(
            rnd(static_cast<double>(AudioInBufferSize / 8) / rate * (static_cast<double>(width) * 1000.0))));
    Timer1->setEnabled(true);
    Timer2->setEnabled(false);
    Timer2->setInterval(60000);
    Timer3->setInterval(5000);
    Timer3->setEnabled(true);
    Timer4->setInterval(1000);
    Timer4->setEnabled(false);
}

void TForm1::InitMainmenu()
{
    Action_Start->setEnabled(true);
    Action_Stop->setEnabled(false);
    Action_Exit->setEnabled(true);
}

void TForm1::InitMiscellaneousVars()
{
    const qint32 rate = AudioIn1 ? AudioIn1->FrameRate() : FR;
    ViewProcessing = false;
    recorder.SetDebugMaxLines(Image2 ? Image2->width() : DesignSpectrogramWidth);
    spectrum.SetBand(rate, StartFrequency, StopFrequency);
    LastMinute = -1;
    period.ClearTurns();
    detector.ClearAlerts();
    SetTrackBarFromSensitivity();
    detector.SetPeakSpacing(SensitivitySpan());
    if (AudioIn1 && AudioIn1->WaveDevice() != WaveIn::NoSuchDevice)
        WD = static_cast<qint32>(AudioIn1->WaveDevice());
    SetBandEditsFromSettings();
    SetSwitchBoxesFromSettings({CheckBox4, CheckBox3, CheckBox5, CheckBox6});
    InitUploadSwitch();
    SetSwitchBoxesFromSettings({CheckBox1, CheckBox2});
    // One About box for the whole run: a hot restart keeps the one there is.
    if (!AboutBox) {
        AboutBox = std::make_unique<TAboutForm>();
        AboutBox->move(geometry().center() - AboutBox->rect().center());
        AboutBox->hide();
    }
}

void TForm1::ArmWatchdog()
{
    Timer5->setEnabled(false);
    Timer5->setInterval(WatchdogInterval);
    Timer5->setEnabled(true);
}

void TForm1::Action_StartClick()
{
    Action_Start->setEnabled(false);
    Action_Stop->setEnabled(true);
    Action_Exit->setEnabled(true);
    DetectionWanted = true;
    ConfigureSpectraAhead();
    // The time while stopped is no loop period: the measurement starts afresh.
    loopPeriod.Reset();
    if (status.IsStopped()) {
        DrawSpectrogramSeparator();
        status.Started();
    }
    bool started = false;
    if (AudioIn1) {
        AudioIn1->OnBufferFilled = [this](char* Buffer, qint32& Size) {
            return AudioIn1BufferFilled(Buffer, Size);
        };
        UseAnInputThatIsThere();
        started = AudioIn1->Start();
        if (!started) {
            LogFailure(QStringLiteral("capture-start"), QStringLiteral("starting the capture"),
                       AudioIn1->ErrorMessage);
            // The watchdog's retry says why it failed again; the first try's word about the
            // input, if any, stays until then.
            if (status.IsCaptureFailing())
                status.CaptureFailing(GetUTCTime(), AudioIn1->ErrorMessage);
        }
    } else {
        LogFailure(QStringLiteral("capture-start"), QStringLiteral("starting the capture"),
                   QStringLiteral("the capture component was not created at start-up"));
    }
    RefreshStatus();
    // Watched from now on, not from the first buffer: a capture that starts but never delivers
    // (a device that opens and stays silent) would otherwise stop detection without a word.
    ArmWatchdog();
    for (QWidget* view :
         {static_cast<QWidget*>(Chart1), static_cast<QWidget*>(Chart2), static_cast<QWidget*>(Chart3),
          static_cast<QWidget*>(Chart5), static_cast<QWidget*>(LabelLastBurst),
          static_cast<QWidget*>(LabelSpectrogram), static_cast<QWidget*>(LabelUTC)})
        if (view)
            view->setVisible(true);
}

void TForm1::Action_StopClick()
{
    Action_Start->setEnabled(true);
    Action_Stop->setEnabled(false);
    Action_Exit->setEnabled(true);
    DetectionWanted = false;
    if (AudioIn1)
        AudioIn1->StopAtOnce();
    DiscardSpectraAhead();
    // Stopped on purpose: the pause until "Start" is no gap in the capture.
    captureGap.Forget();
    Timer5->setEnabled(false);
    WatchdogInterval = WatchdogDesignInterval;
    status.Stopped(GetUTCTime());
    RefreshStatus();
}

void TForm1::Action_ExitClick()
{
    closing_ = true;
    DetectionWanted = false;
    if (AudioIn1)
        AudioIn1->StopGracefully();
    // The last chance for lines the disk refused: what is still kept now is logged as lost.
    WriteKeptLinesBeforeLeaving();
    QCoreApplication::quit();
}

void TForm1::FormClose()
{
    DetectionWanted = false;
    if (AudioIn1)
        AudioIn1->StopGracefully();
    WriteKeptLinesBeforeLeaving();
    AboutBox.reset();
    QCoreApplication::quit();
}

void TForm1::WriteKeptLinesBeforeLeaving()
{
    if (files.WriteKept())
        return;
    const QString why = QStringLiteral("%1 line(s) the data files refused are lost as the program ends")
                            .arg(files.KeptLines());
    LogFailure(QStringLiteral("kept lines lost"), QStringLiteral("ending the program"), why);
    if (env.headless)
        std::fprintf(stderr, "pelorus: %s\n", qPrintable(why));
}

void TForm1::Timer5Timer()
{
    Timer5->setEnabled(false);
    if (!DetectionWanted)
        return;
    const QString why = QStringLiteral("no audio buffer for %1 s").arg(WatchdogInterval / 1000.0);
    LogFailure(QStringLiteral("audio-stall"), QStringLiteral("watchdog"),
               why + QStringLiteral("; restarting the capture"));
    // Before the restart: a start that fails there says why instead.
    status.CaptureFailing(GetUTCTime(), why);
    RefreshStatus();
    // Each restart that brings no audio back waits twice as long for the next, up to a minute.
    WatchdogInterval = std::min(2 * WatchdogInterval, WatchdogLongestInterval);
    HotRestart();
}

void TForm1::HotRestart()
{
    if (PassRunning) {
        // The pass goes on with the buffers and state a restart would set up afresh.
        HotRestartPending = true;
        return;
    }
    // A hot restart always ends with detection running, whatever the state before.
    DetectionWanted = true;
    if (AudioIn1)
        AudioIn1->StopAtOnce();
    // The restart empties the time window: nothing computed ahead fits the windows to come.
    DiscardSpectraAhead();
    DelayWithProcessing(500);
    RunSequence(SetUpSteps(false), [this](int number, const std::exception& ex) {
        LogFailure(QStringLiteral("hot-restart"), QStringLiteral("hot restart step %1").arg(number),
                   QString::fromLocal8Bit(ex.what()));
    });
    // Every restart is watched until audio is back, however many restarts that takes: one after
    // a stall, one that failed half-way, and one asked for while detection was stopped, when
    // "Stop" had switched the watchdog off and a silent device would never switch it on again.
    if (DetectionWanted)
        ArmWatchdog();
}

void TForm1::RefreshStatus()
{
    if (!StatusBar1)
        return;
    StatusBar1->showMessage(status.text());
    StatusBar1->repaint();
}

void TForm1::DelayWithProcessing(quint32 Milliseconds)
{
    WaitOnTicks(Milliseconds, TickCount32, [](quint32 ms) { QThread::msleep(ms); });
}

void TForm1::ShowTimedMessage(const QString& Text, qint32 DisplayMs)
{
    if (env.headless)
        std::fprintf(stderr, "pelorus: %s\n", qPrintable(Text));
    // Not modal: the buffers go on being processed while it is shown. It is a window of its own;
    // the main window is its parent only so that it goes when the program ends.
    auto* box = new QDialog(this, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowStaysOnTopHint);
    box->setObjectName(QStringLiteral("TimedMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Information"));
    box->setFixedSize(240, 100);
    box->move(geometry().center() - box->rect().center());
    auto* closer = new ClockTimer(clock(), DisplayMs, true, box);
    connect(closer, &ClockTimer::timeout, box, [box] { box->close(); }); // CloseTimedMessage
    auto* label = new QLabel(Text, box);
    label->setGeometry(10, 20, box->width() - 20, box->height() - 20);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    TimedMessageBox = box;
    box->show();
}

void TForm1::About1Click()
{
    if (!AboutBox) // the start-up ended before it made one
        AboutBox = std::make_unique<TAboutForm>();
    AboutBox->ShowCentredOn(*this);
}
