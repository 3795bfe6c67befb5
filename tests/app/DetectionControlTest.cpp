// Detection control on a main window built offscreen with the scripted driver and a simulated
// clock: the state after start-up, "Start", "Stop", the watchdog and its hot restart, the
// passes that never nest, the information box and the About box.
#include "StationTestPeer.h"
#include "TestSupport.h"

#include "base/TimedWait.h"
#include "base/Version.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace {

const TDateTime Start = EncodeDateTime(2024, 3, 5, 7, 15);

// Counts occurrences of the text in the fixture's log, not lines, so a text that stood twice in
// one line would count twice. The match is case-sensitive.
int LogLines(const FormFixture& fx, const char* text)
{
    return static_cast<int>(ReadAll(fx.root() + "pelorus.log").count(text));
}

// Judges by the menu alone: Start disabled, Stop and Exit enabled. It says nothing about the
// device, which may be closed while this is true, as when a capture fails to start and waits for a
// retry.
bool Running(const TForm1& f)
{
    return !f.Action_Start->isEnabled() && f.Action_Stop->isEnabled() && f.Action_Exit->isEnabled();
}

TEST(DetectionControl, StartUpEndsWithDetectionRunning)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    ASSERT_EQ(f.station().FailedStartupStep(), 0) << f.station().FailedStartupMessage().toStdString();
    EXPECT_TRUE(Running(f));
    EXPECT_TRUE(f.About1->isEnabled());
    for (QLabel* caption : {f.LabelLastBurst, f.LabelSpectrogram, f.LabelUTC})
        EXPECT_FALSE(caption->isHidden()) << caption->text().toStdString();

    ASSERT_TRUE(f.station().AudioIn1());
    // The sizes hang together: 8192 bytes of 16-bit mono are 4096 samples, which at 4000 samples
    // per second last 1.024 s. That is the buffer period the watchdog and loop-period tests count
    // on.
    EXPECT_EQ(f.station().AudioIn1()->NumBuffers(), 4);
    EXPECT_EQ(f.station().AudioIn1()->BufferSize(), 8192);
    EXPECT_EQ(f.station().AudioIn1()->FrameRate(), 4000);
    EXPECT_FALSE(f.station().AudioIn1()->Stereo());
    EXPECT_EQ(f.station().AudioIn1()->Quantization(), 16);
    EXPECT_EQ(f.station().AudioIn1()->WaveDevice(), 0u);
    EXPECT_TRUE(f.station().AudioIn1()->DeviceOpen());
    EXPECT_EQ(fx.driver->queuedHeaders(), 4);

    // Name, timer, interval in ms and whether it runs after start-up. Timer1's 601088 ms is 587
    // buffers of 1024 ms, the same 587 that DebugMaxLines gives below.
    const std::vector<std::tuple<const char*, ClockTimer*, int, bool>> timers{
        {"Timer1", f.Timer1, 601088, true}, {"Timer2", f.Timer2, 60000, false},
        {"Timer3", f.Timer3, 5000, true},   {"Timer4", f.Timer4, 1000, false},
        {"Timer5", f.Timer5, 5000, true}, // watching the capture from its start
    };
    for (const auto& [name, timer, interval, enabled] : timers) {
        EXPECT_EQ(timer->interval(), interval) << name;
        EXPECT_EQ(timer->enabled(), enabled) << name;
    }

    EXPECT_FALSE(f.ProcessingViewRequested());
    EXPECT_EQ(f.station().recorder().DebugMaxLines(), 587);
    // 4000 samples per second over a window of 16384 samples give 0.244140625 Hz per bin. Bin 2458
    // then lies at about 600.1 Hz and bin 3277 at about 800.05 Hz.
    EXPECT_DOUBLE_EQ(f.station().spectrum().SpectrumResol(), 0.244140625);
    EXPECT_EQ(f.station().spectrum().start_bin(), 2458);
    EXPECT_EQ(f.station().spectrum().stop_bin(), 3277);
    // No minute of the clock equals -1, so this value cannot be mistaken for a minute already
    // seen.
    EXPECT_EQ(f.station().LastMinute(), -1);
    EXPECT_DOUBLE_EQ(f.station().detector().InterPeaksMin(), 20.0);
    EXPECT_EQ(f.station().WD(), 0);
    ASSERT_TRUE(f.AboutBox);
    EXPECT_FALSE(f.AboutBox->isVisible());
}

TEST(DetectionControl, EveryBufferIsAPassThatRearmsTheWatchdogAndReadsTheClock)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    // Two turns are marked by hand so that the pass has something to clear; without them the flags
    // checked below could be false simply because nothing had set them.
    StationTestPeer::period(f.station()).MarkTurn(PeriodTurn::Hour);
    StationTestPeer::period(f.station()).MarkTurn(PeriodTurn::Day);
    ASSERT_TRUE(fx.deliverBuffer());
    EXPECT_EQ(f.station().BuffersProcessed(), 1);
    EXPECT_DOUBLE_EQ(f.station().period().DataDateTime(), fx.clock->now());
    EXPECT_FALSE(f.station().period().NewHour() || f.station().period().Newday() ||
                 f.station().period().NewMonth() || f.station().period().NewYear());
    EXPECT_TRUE(f.Timer5->enabled());
    // The deadline counts from the time of this buffer, not from the start of the capture, so each
    // buffer that arrives pushes it back by the full 5 s.
    EXPECT_EQ(f.Timer5->deadlineMs(), fx.clock->nowMs() + 5000);
    // Twenty buffers of 1.024 s cover 20.48 s, about four times the watchdog's limit, so a timer
    // that was not rearmed would have fired.
    for (int k = 0; k < 20; ++k)
        ASSERT_TRUE(fx.deliverBuffer());
    EXPECT_EQ(f.station().BuffersProcessed(), 21);
    EXPECT_EQ(fx.driver->opens, 1) << "no restart while buffers come every 1.024 s";
}

TEST(DetectionControl, WatchdogRestartsOnceAfterFiveSilentSeconds)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    ASSERT_TRUE(fx.deliverBuffer());
    // One millisecond short of the limit nothing may happen; the next step reaches exactly 5000 ms
    // and the restart must come there.
    fx.clock->advanceMs(4999);
    EXPECT_EQ(fx.driver->opens, 1);
    fx.clock->advanceMs(1);
    EXPECT_EQ(fx.driver->opens, 2);
    EXPECT_EQ(LogLines(fx, "no audio buffer for 5 s"), 1);
    EXPECT_TRUE(Running(f));
    DeliverPosted();
    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE(fx.deliverBuffer());
    EXPECT_EQ(fx.driver->opens, 2);
    // One buffer before the restart and ten after it: the count runs on through a hot restart.
    EXPECT_EQ(f.station().BuffersProcessed(), 11);
}

TEST(DetectionControl, ACaptureThatStartsButNeverDeliversIsRestarted)
{
    // A device that opens and stays silent from the very start.
    FormFixture fx(Start);
    TForm1& f = fx.create();
    ASSERT_EQ(fx.driver->opens, 1);
    // No buffer has ever arrived here, so the watchdog must have been armed by the start of the
    // capture itself and not by a first pass.
    fx.clock->advanceMs(5000);
    EXPECT_EQ(fx.driver->opens, 2);
    EXPECT_TRUE(Running(f));
    // After "Stop" nothing is tried, however long the silence.
    f.Action_StopClick();
    fx.clock->advanceMs(600000);
    EXPECT_EQ(fx.driver->opens, 2);
}

// Each restart without audio doubles the wait for the next, up to 60 s: gaps of 5, 10, 20, 40, 60
// and 60 s put the tries at 5, 15, 35, 75, 135 and 195 s. A buffer resets the wait to 5 s.
TEST(DetectionControl, WatchdogKeepsTryingAtGrowingIntervalsUntilAudioComesBack)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    ASSERT_TRUE(fx.deliverBuffer());
    const qint64 lastBuffer = fx.clock->nowMs();
    std::vector<qint64> restarts; // seconds after the last buffer
    for (int s = 1; s <= 200; ++s) {
        const int before = fx.driver->opens;
        // The time is set from the last buffer instead of added up, so every step lands on a whole
        // second after it and s can be recorded as the moment of the restart.
        fx.clock->setMs(lastBuffer + 1000LL * s);
        if (fx.driver->opens != before)
            restarts.push_back(s);
        DeliverPosted();
    }
    EXPECT_EQ(restarts, (std::vector<qint64>{5, 15, 35, 75, 135, 195}));
    EXPECT_TRUE(Running(f));
    // Written at most once a minute: at 5, 75, 135 and 195 s.
    EXPECT_EQ(LogLines(fx, "restarting the capture"), 4);

    // Audio again: one buffer brings the design interval back.
    ASSERT_TRUE(fx.deliverBuffer());
    EXPECT_EQ(f.Timer5->interval(), 5000);
    const int opens = fx.driver->opens;
    fx.clock->advanceMs(5000);
    EXPECT_EQ(fx.driver->opens, opens + 1);
}

TEST(DetectionControl, CaptureThatFailsToStartIsRetried)
{
    FormFixture fx(Start);
    // The failure is set before create(), so it hits the start made during start-up. It applies to
    // one start, which lets the watchdog's try 5 s later succeed.
    fx.driver->failNextStart = WaveIn::DeviceFailed;
    TForm1& f = fx.create();
    EXPECT_FALSE(f.station().AudioIn1()->DeviceOpen());
    EXPECT_TRUE(Running(f)) << "the menu shows detection running all the same";
    EXPECT_EQ(LogLines(fx, "Error starting wave record: "), 1);
    fx.clock->advanceMs(5000);
    DeliverPosted();
    EXPECT_TRUE(f.station().AudioIn1()->DeviceOpen());
    ASSERT_TRUE(fx.deliverBuffer());
    EXPECT_EQ(f.station().BuffersProcessed(), 1);
}

TEST(DetectionControl, HotRestartWhileStoppedIsWatchedUntilAudioComes)
{
    // A band edge saved (or an input chosen) while detection is stopped restarts it; when the
    // device then stays silent, the watchdog must still be there to try again.
    FormFixture fx(Start);
    TForm1& f = fx.create();
    ASSERT_TRUE(fx.deliverBuffer());
    // Stop switches Timer5 off, so the hot restart has to switch it on again itself; no buffer
    // comes to do it before the 5 s are over.
    f.Action_Stop->trigger();
    f.HotRestart();
    ASSERT_TRUE(Running(f));
    EXPECT_EQ(fx.driver->opens, 2);
    fx.clock->advanceMs(4999);
    EXPECT_EQ(fx.driver->opens, 2);
    fx.clock->advanceMs(1);
    EXPECT_EQ(fx.driver->opens, 3);
    EXPECT_EQ(LogLines(fx, "no audio buffer for 5 s"), 1);
    DeliverPosted();
    ASSERT_TRUE(fx.deliverBuffer());
    EXPECT_EQ(f.Timer5->interval(), 5000);
}

// In the Windows wave API WAVE_MAPPER, the default device, is -1 as an unsigned number. A negative
// setting passed on unchanged would quietly record from that device, so it has to end in the
// bad-device error.
TEST(DetectionControl, NegativeDeviceNumberFailsWithTheDriversText)
{
    FormFixture fx(Start);
    WriteAll(fx.root() + "pelorus.ini", "[Audio]\r\nWaveDevice=-1\r\n");
    TForm1& f = fx.create();
    EXPECT_EQ(f.station().WD(), -1);
    EXPECT_FALSE(f.station().AudioIn1()->DeviceOpen());
    EXPECT_EQ(f.station().AudioIn1()->ErrorMessage, fx.driver->errorText(WaveIn::BadDeviceId));
    EXPECT_NE(fx.driver->lastDevice, WaveIn::WAVE_MAPPER) << "-1 must not become the default device";
    EXPECT_EQ(LogLines(fx, fx.driver->errorText(WaveIn::BadDeviceId).toUtf8().constData()), 1);
}

TEST(DetectionControl, AfterStopNoRestartHoweverLong)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    ASSERT_TRUE(fx.deliverBuffer());
    f.Action_Stop->trigger();
    EXPECT_TRUE(f.Action_Start->isEnabled());
    EXPECT_FALSE(f.Action_Stop->isEnabled());
    EXPECT_TRUE(f.Action_Exit->isEnabled());
    EXPECT_FALSE(f.station().AudioIn1()->DeviceOpen());
    EXPECT_FALSE(f.Timer5->enabled());
    // Two hours in steps of a minute, with posted events delivered at each step, so that a restart
    // that was merely queued would show up as well.
    for (int m = 1; m <= 120; ++m) {
        fx.clock->advanceMs(60000);
        DeliverPosted();
    }
    EXPECT_EQ(fx.driver->opens, 1);
    EXPECT_EQ(LogLines(fx, "restarting"), 0);
}

TEST(DetectionControl, StartAfterStopResumesWithoutResettingAnything)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    for (int k = 0; k < 2; ++k)
        ASSERT_TRUE(fx.deliverBuffer());
    // A constant that differs from ordinary buffers marks the newest samples, so a window that was
    // cleared or shifted by Stop and Start could be told from one left alone.
    ASSERT_TRUE(fx.deliverBuffer(std::vector<qint16>(4096, 42)));
    for (int k = 0; k < 3; ++k)
        StationTestPeer::recorder(f.station()).CountDetection(7);
    const std::vector<qint32> window = f.station().spectrum().TimeBufferInt();
    // Index 16383 is the last of the window's 16384 samples, which are four buffers of 4096; new
    // samples enter at this end.
    ASSERT_EQ(window[16383], 42);
    f.Action_Stop->trigger();
    fx.clock->advanceMs(600000);
    f.Action_Start->trigger();
    EXPECT_TRUE(Running(f));
    EXPECT_TRUE(f.station().AudioIn1()->DeviceOpen());
    EXPECT_EQ(f.station().recorder().CurrentMeteorCounter(), 3);
    EXPECT_EQ(f.station().recorder().DailyMeteorCountArray()[7], 3);
    EXPECT_EQ(f.station().spectrum().TimeBufferInt(), window);
    DeliverPosted();
    ASSERT_TRUE(fx.deliverBuffer());
    // Three passes before the Stop and one after the Start; the pass counter is not reset, and
    // neither are the meteor counts checked above.
    EXPECT_EQ(f.station().BuffersProcessed(), 4);
}

// Repeatable pseudo-noise from -1000 to 1000: the same seed gives the same buffer, another seed
// shifts the sequence. For seed 0, k = 0 gives remainder 0 and so -1000, and k = 1 gives 7919 %
// 2001 = 1916 and so 916. The subtraction wraps in size_t, and the cast to qint16 restores the
// negative value.
std::vector<qint16> Noise(int seed)
{
    std::vector<qint16> b(4096);
    for (size_t k = 0; k < b.size(); ++k)
        b[k] = static_cast<qint16>(((k * 7919 + static_cast<size_t>(seed) * 104729) % 2001) - 1000);
    return b;
}

TEST(DetectionControl, StopSaysSinceWhenAndStartLeavesASeparator)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(fx.deliverBuffer(Noise(k)));
    // A line of its own makes it visible that Stop only covers the status text and that Start
    // brings the earlier one back.
    StationTestPeer::status(f.station()).SetLine("Latest detection: a test line");
    f.Action_Stop->trigger();
    const QString stopped = "Detection stopped since " + DateTimeToText(fx.clock->now()) + " UTC";
    EXPECT_TRUE(f.StatusBar1->currentMessage().startsWith(stopped))
        << f.StatusBar1->currentMessage().toStdString();
    fx.clock->advanceMs(20000);
    EXPECT_TRUE(f.StatusBar1->currentMessage().startsWith(stopped)) << "since the Stop, not since now";

    const Bitmap& b = f.Image2->picture();
    // Column 586 takes the newest data and each new column moves the picture one to the left.
    // After the Start the separator and one pass add two columns, so this pixel is looked for at
    // 584, with the separator at 585.
    const QRgb before = b.pixel(586, 150);
    ASSERT_NE(before, FaceColor().rgb());
    f.Action_Start->trigger();
    EXPECT_EQ(f.StatusBar1->currentMessage(), "Latest detection: a test line");
    DeliverPosted();
    ASSERT_TRUE(fx.deliverBuffer(Noise(9)));
    for (int y = 0; y < b.height(); ++y)
        ASSERT_EQ(b.pixel(585, y), FaceColor().rgb()) << "the separator, y = " << y;
    EXPECT_EQ(b.pixel(584, 150), before) << "the columns before the Stop";
    EXPECT_NE(b.pixel(586, 150), FaceColor().rgb()) << "the first column after the Start";
}

TEST(DetectionControl, ACaptureThatFailsIsShownWhileTheWatchdogRetries)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    ASSERT_TRUE(fx.deliverBuffer());
    // Set after the first buffer, so it is the watchdog's restart at 5 s that fails and not the
    // start-up.
    fx.driver->failNextStart = WaveIn::DeviceFailed;
    fx.clock->advanceMs(5000);
    const QString since = "Audio capture failing since " + DateTimeToText(fx.clock->now()) + " UTC";
    QString shown = f.StatusBar1->currentMessage();
    EXPECT_TRUE(shown.startsWith(since)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(fx.driver->errorText(WaveIn::DeviceFailed))) << shown.toStdString();
    DeliverPosted();
    // The wait has doubled to 10 s, so this step reaches the second try. The device opens this
    // time, yet the "since" moment stays that of the first failure: only a buffer ends the failing
    // state.
    fx.clock->advanceMs(10000); // the next try starts the capture, but no audio has come yet
    DeliverPosted();
    shown = f.StatusBar1->currentMessage();
    EXPECT_TRUE(shown.startsWith(since)) << shown.toStdString();
    EXPECT_TRUE(shown.contains("no audio buffer for 10 s")) << shown.toStdString();
    ASSERT_TRUE(fx.deliverBuffer());
    EXPECT_EQ(f.StatusBar1->currentMessage(), "") << "audio is back";
}

// The time the capture did not run is no loop period: neither a Stop of 20 s nor a stalled
// device gives a slow-loop warning once buffers come every 1.024 s again.
TEST(DetectionControl, NoSlowLoopWarningAfterAPauseOfTheCapture)
{
    // Both ways of interrupting the capture are tried, each with a fresh fixture so that no log
    // line or mean carries over.
    for (const bool stopAndStart : {true, false}) {
        FormFixture fx(Start);
        TForm1& f = fx.create();
        qint64 nowMs = 1000000;
        // The loop period is measured with this stopwatch and not with the simulated clock, so the
        // pauses below have to move both nowMs and fx.clock.
        StationTestPeer::loopPeriod(f.station()).UseStopwatch(TStopwatch([&nowMs] { return nowMs; }));
        // A failed ASSERT leaves just this lambda; the test itself carries on with the lines after
        // the call.
        auto buffers = [&](int n) {
            for (int k = 0; k < n; ++k) {
                nowMs += 1024;
                ASSERT_TRUE(fx.deliverBuffer(Noise(k)));
            }
        };
        buffers(35);
        if (stopAndStart) {
            f.Action_Stop->trigger();
            nowMs += 20000;
            fx.clock->advanceMs(20000);
            f.Action_Start->trigger();
        } else {
            nowMs += 20000;
            // Second by second, so that the watchdog fires on the way and posted events are
            // handled between its tries.
            for (int s = 0; s < 20; ++s) {
                fx.clock->advanceMs(1000);
                DeliverPosted();
            }
            ASSERT_GE(fx.driver->opens, 2) << "the watchdog restarted the capture";
        }
        DeliverPosted();
        buffers(35);
        EXPECT_EQ(LogLines(fx, "mean loop period"), 0) << (stopAndStart ? "Stop and Start" : "hot restart");
        // Counted as a loop period, the pause would show clearly: 20000 ms spread over even all 70
        // passes would raise a plain mean by about 286 ms, far beyond the tolerance of 1.
        EXPECT_NEAR(f.station().loopPeriod().MainLoopMeanDuration(), 1024, 1);
    }
}

TEST(DetectionControl, AboutBoxOffersOnlyCloseAndFollowsTheWindow)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    EXPECT_FALSE(f.windowIcon().isNull());
    TAboutForm* about = f.AboutBox.get();
    const Qt::WindowFlags flags = about->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    for (Qt::WindowType hint :
         {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags & hint) << hint;

    f.show();
    // Two positions show that the box is centred anew at each opening. They also select the way of
    // closing: Escape at x = 40, the Close button at the other.
    for (const QPoint& at : {QPoint(40, 30), QPoint(200, 150)}) {
        f.move(at);
        f.About1->trigger();
        ASSERT_TRUE(about->isVisible());
        const QPoint offset = about->geometry().center() - f.geometry().center();
        // Centres are whole pixels, so rounding may put them one apart.
        EXPECT_LE(offset.manhattanLength(), 1) << at.x() << "," << at.y();
        if (at.x() == 40) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(about, &esc);
        } else {
            ASSERT_TRUE(about->CloseButton->isVisible());
            EXPECT_FALSE(about->CloseButton->geometry().intersects(about->Memo1->geometry()));
            EXPECT_FALSE(about->CloseButton->geometry().intersects(about->ImageIcon->geometry()));
            about->CloseButton->click();
        }
        EXPECT_FALSE(about->isVisible());
        EXPECT_EQ(f.AboutBox.get(), about) << "hidden, not freed";
    }
}

// A clock that runs one action the next time it is read: a way into the middle of a pass.
class HookClock final : public UtcClock {
public:
    TDateTime now() const override
    {
        // The hook is moved out and cleared before it runs, because the action may read the clock
        // itself; left in place it would call itself again without end. Clearing is explicit since
        // a moved-from std::function need not be empty.
        if (hook) {
            auto h = std::move(hook);
            hook = nullptr;
            h();
        }
        return Start;
    }
    // Mutable because now() is const and still has to use the hook up.
    mutable std::function<void()> hook;
};

TEST(DetectionControl, PassesNeverNestAndARestartAskedInsideAPassWaitsForItsEnd)
{
    auto clock = std::make_shared<HookClock>();
    FormFixture fx(Start, [&](Environment& env) { env.clock = clock; });
    TForm1& f = fx.create();
    // Handles what start-up posted before the hook is set; a clock read from there would otherwise
    // use the hook up outside the pass.
    DeliverPosted();
    // The -1 values cannot come from the hook, so if it never runs the checks for 1 below fail.
    int opensInside = -1;
    qint64 passesInside = -1;
    std::vector<char> other(8192, 1);
    clock->hook = [&] {
        qint32 size = 8192;
        EXPECT_TRUE(f.station().AudioIn1BufferFilled(other.data(), size));
        EXPECT_TRUE(f.station().AudioIn1BufferFilled(other.data(), size));
        passesInside = f.station().BuffersProcessed();
        f.HotRestart();
        opensInside = fx.driver->opens;
    };
    fx.driver->feedConstant(0);
    DeliverPosted();
    EXPECT_EQ(passesInside, 1) << "the buffers handed over inside the pass waited";
    EXPECT_EQ(opensInside, 1) << "the restart waited for the end of the pass";
    // The pass that was interrupted plus the two buffers handed over inside it, which were
    // accepted at once and processed after it.
    EXPECT_EQ(f.station().BuffersProcessed(), 3);
    EXPECT_EQ(fx.driver->opens, 2);
    EXPECT_TRUE(f.station().AudioIn1()->DeviceOpen());
    EXPECT_EQ(fx.driver->queuedHeaders(), 4) << "the restarted capture has all its buffers";
}

TEST(DetectionControl, HotRestartKeepsTheCaptureComponentAndTheAboutBox)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    const TAudioIn* capture = f.station().AudioIn1();
    const TAboutForm* about = f.AboutBox.get();
    f.Action_Stop->trigger();
    fx.clock->advanceMs(3600000);
    f.HotRestart();
    EXPECT_EQ(f.station().AudioIn1(), capture);
    EXPECT_EQ(f.AboutBox.get(), about);
    EXPECT_TRUE(Running(f)) << "a hot restart always ends with detection running";
    // Unlike Start after Stop, a hot restart begins a new period: its start time is the moment of
    // the restart, an hour after the Stop, while the component and box objects stay the same.
    EXPECT_DOUBLE_EQ(f.station().period().StartDateTime(), fx.clock->now());
    EXPECT_TRUE(f.station().AudioIn1()->DeviceOpen());
}

TEST(DetectionControl, AboutBoxIsShownWithoutBlockingAndReusedAfterClosing)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    TAboutForm* about = f.AboutBox.get();
    f.About1->trigger();
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->size(), QSize(404, 257));
    // Label, expected text and position. The last two rows take the text from the label itself, so
    // for them only the position is checked.
    const std::vector<std::tuple<QLabel*, QString, QPoint>> labels{
        {about->Label1, "Pelorus (PLR)", {17, 16}},
        {about->LabelVersion, "Version: " + ProgramVersion(), {17, 32}},
        {about->LabelDate, "Compiled Date: May 1, 2026", {18, 53}},
        {about->LabelAuthor, about->LabelAuthor->text(), {17, 72}},
        {about->Label2, about->Label2->text(), {17, 88}},
    };
    for (const auto& [label, text, at] : labels) {
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->pos(), at) << text.toStdString();
    }
    EXPECT_TRUE(about->Label1->font().bold());
    EXPECT_EQ(about->Label1->font().pixelSize(), 13);
    EXPECT_EQ(about->ImageIcon->geometry(), QRect(320, 16, 65, 64));
    EXPECT_EQ(about->Memo1->geometry(), QRect(17, 123, 368, 126));
    const QString memo = about->Memo1->toPlainText();
    EXPECT_TRUE(memo.contains("CW or SSB") && memo.contains("warranty") && memo.contains("own risk"));
    EXPECT_EQ(about->Memo1->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));

    // A modal loop that blocked in About1 would never reach this line; the buffer shows that
    // processing goes on as well.
    ASSERT_TRUE(fx.deliverBuffer());
    EXPECT_EQ(f.station().BuffersProcessed(), 1) << "buffers are processed while the box is open";
    about->close();
    EXPECT_FALSE(about->isVisible());
    f.About1->trigger();
    EXPECT_EQ(f.AboutBox.get(), about);
    EXPECT_TRUE(about->isVisible());
}

TEST(DetectionControl, ClosingTheWindowStopsGracefullyAndFreesTheAboutBox)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    ASSERT_TRUE(fx.deliverBuffer());
    f.close();
    EXPECT_FALSE(f.AboutBox);
    EXPECT_FALSE(f.station().AudioIn1()->Continuing());
    EXPECT_TRUE(f.station().AudioIn1()->DeviceOpen()) << "the buffers still out come back first";
    const qint64 passes = f.station().BuffersProcessed();
    // One round for each of the four buffers the driver holds. They come back without being
    // processed, and the device closes once they are all returned.
    for (int k = 0; k < 4; ++k) {
        fx.driver->feedConstant(0);
        DeliverPosted();
    }
    EXPECT_FALSE(f.station().AudioIn1()->DeviceOpen());
    EXPECT_EQ(f.station().BuffersProcessed(), passes);
    fx.clock->advanceMs(60000);
    EXPECT_EQ(fx.driver->opens, 1) << "no restart on the way out";
}

TEST(DetectionControl, ExitStopsGracefullyAndDestroyingTheWindowStopsTheDriver)
{
    FormFixture fx(Start);
    TForm1& f = fx.create();
    f.Action_Exit->trigger();
    EXPECT_FALSE(f.station().AudioIn1()->Continuing());
    EXPECT_TRUE(fx.driver->isOpen());
    // Destroys the window without waiting for the buffers still out, so the driver must be closed
    // and emptied here. The reference f dangles from now on, which is why the last checks use the
    // driver alone.
    fx.form.reset();
    EXPECT_FALSE(fx.driver->isOpen());
    EXPECT_EQ(fx.driver->queuedHeaders(), 0);
}

TEST(DetectionControl, TimedWaitSurvivesTheWrapOfTheTickCount)
{
    // Starts at zero, 256 ticks before the 32-bit wrap and one tick before it, so the last two
    // waits of 500 cross it.
    for (quint32 start : {0u, 0xFFFFFF00u, 0xFFFFFFFFu}) {
        quint32 tick = start;
        // A sleep that wakes up early, so the wait has to go round several times.
        WaitOnTicks(
            500, [&] { return tick; }, [&](quint32 ms) { tick += ms / 2 + 1; });
        // Unsigned subtraction stays right across the wrap: from 0xFFFFFF00 to 0x000000F4 is 500.
        // Comparing tick with start + 500 directly would go wrong there.
        EXPECT_GE(tick - start, 500u) << start;
        EXPECT_LT(tick - start, 520u) << start;
    }
}

} // namespace
