// The capture component on the scripted driver: its properties, the ring of buffers, the
// counters, the two stops, and the rules that keep deliveries in step with the runs.
#include "CaptureSetUp.h"
#include "TestBasics.h"

#include "audio/AudioIO.h"
#include "platform/ScriptedWaveIn.h"

#include <gtest/gtest.h>

namespace {

// A capture set up as the main window sets up its own: 4 buffers of 8192 bytes, 16-bit mono at
// 4000 Hz.
struct Capture {
    // Declared before `in`, which works on it by reference, so it is destroyed after the component
    // and is still there for the stop in its destructor.
    ScriptedWaveInDriver driver;
    TAudioIn in{driver};
    std::vector<std::vector<qint16>> got; // every buffer the handler saw, in order
    // Gets the number of the buffer, counted from 1, and gives the handler's answer: true puts the
    // buffer back into the ring, false ends the capture by draining it.
    std::function<bool(int)> answer = [](int) { return true; };

    Capture()
    {
        SetUpAsTheMainWindowDoes(in);
        in.OnBufferFilled = [this](char* b, qint32& size) {
            const auto* s = reinterpret_cast<const qint16*>(b);
            // The samples are copied, since the buffer goes back to the driver after the handler.
            // `size` is in bytes, so 8192 gives 4096 samples. They are in `got` before `answer`
            // runs, which may look at them there.
            got.emplace_back(s, s + size / 2);
            return answer(static_cast<int>(got.size()));
        };
    }
    // One buffer whose every sample is `mark`, delivered.
    void feed(qint16 mark)
    {
        // Feeding fills a buffer and posts its notification; the handler runs only when the posted
        // notifications are delivered. Tests that need the moment in between call the driver
        // alone.
        driver.feedConstant(mark);
        DeliverPosted();
    }
    std::vector<qint16> marks() const
    {
        std::vector<qint16> m;
        for (const auto& b : got)
            m.push_back(b.empty() ? -1 : b.front());
        return m;
    }
};

struct PropertyCase {
    const char* name;
    std::function<void(TAudioIO&)> set;
    std::function<qint32(const TAudioIO&)> get;
    qint32 expected;
};

TEST(AudioIO, PropertiesAreClampedAndTheFormatFollows)
{
    const std::vector<PropertyCase> cases{
        {"BufferSize 100", [](TAudioIO& a) { a.setBufferSize(100); },
         [](const TAudioIO& a) { return a.BufferSize(); }, 512},
        {"BufferSize 1001, 16-bit stereo",
         [](TAudioIO& a) {
             // Format first, then size: the size is rounded down to whole blocks of the format in
             // force. 16-bit stereo has 4 bytes a block, so 1001 becomes 1000; with 8-bit mono it
             // stays 1001.
             a.setStereo(true);
             a.setQuantization(16);
             a.setBufferSize(1001);
         },
         [](const TAudioIO& a) { return a.BufferSize(); }, 1000},
        {"BufferSize 1001, 8-bit mono",
         [](TAudioIO& a) {
             a.setQuantization(8);
             a.setBufferSize(1001);
         },
         [](const TAudioIO& a) { return a.BufferSize(); }, 1001},
        {"NumBuffers 1", [](TAudioIO& a) { a.setNumBuffers(1); },
         [](const TAudioIO& a) { return a.NumBuffers(); }, 2},
        {"NumBuffers 7", [](TAudioIO& a) { a.setNumBuffers(7); },
         [](const TAudioIO& a) { return a.NumBuffers(); }, 4},
        {"NumBuffers 3", [](TAudioIO& a) { a.setNumBuffers(3); },
         [](const TAudioIO& a) { return a.NumBuffers(); }, 3},
        {"Quantization 0", [](TAudioIO& a) { a.setQuantization(0); },
         [](const TAudioIO& a) { return a.Quantization(); }, 8},
        {"Quantization 12", [](TAudioIO& a) { a.setQuantization(12); },
         [](const TAudioIO& a) { return a.Quantization(); }, 16},
        {"Quantization 8", [](TAudioIO& a) { a.setQuantization(8); },
         [](const TAudioIO& a) { return a.Quantization(); }, 8},
        {"block alignment, 16-bit stereo", [](TAudioIO& a) { a.setStereo(true); },
         [](const TAudioIO& a) { return static_cast<qint32>(a.Format().blockAlign); }, 4},
        {"bytes per second, 16-bit mono at 4000", [](TAudioIO& a) { a.setFrameRate(4000); },
         [](const TAudioIO& a) { return static_cast<qint32>(a.Format().avgBytesPerSec); }, 8000},
        {"initial BufferSize", [](TAudioIO&) {}, [](const TAudioIO& a) { return a.BufferSize(); }, 8192},
        {"initial FrameRate", [](TAudioIO&) {}, [](const TAudioIO& a) { return a.FrameRate(); }, 22050},
        {"initial Quantization", [](TAudioIO&) {}, [](const TAudioIO& a) { return a.Quantization(); }, 16},
    };
    // A new component for each case, so a case starts from the initial 8192 bytes, 22050 Hz and 16
    // bits and not from what the case before has set.
    for (const PropertyCase& c : cases) {
        ScriptedWaveInDriver driver;
        TAudioIn in(driver);
        c.set(in);
        EXPECT_EQ(c.get(in), c.expected) << c.name;
    }
    ScriptedWaveInDriver driver;
    TAudioIn in(driver);
    EXPECT_FALSE(in.Stereo());
    EXPECT_EQ(in.WaveDevice(), WaveIn::WAVE_MAPPER);
    EXPECT_THROW(in.setFrameRate(-1), std::out_of_range);
}

TEST(AudioIO, BuffersReachTheHandlerInCaptureOrderAndGoBackIntoTheRing)
{
    Capture c;
    ASSERT_TRUE(c.in.Start()) << c.in.ErrorMessage.toStdString();
    EXPECT_TRUE(c.in.Active);
    EXPECT_EQ(c.in.QueuedBuffers, 4);
    EXPECT_EQ(c.in.BufferIndex(), 0);
    for (qint16 k = 1; k <= 10; ++k)
        c.feed(k);
    EXPECT_EQ(c.marks(), (std::vector<qint16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    for (const auto& b : c.got)
        ASSERT_EQ(b.size(), 4096u);
    EXPECT_EQ(c.in.FilledBuffers, 10);
    EXPECT_EQ(c.in.ProcessedBuffers, 10);
    EXPECT_EQ(c.in.QueuedBuffers, 4);
    // Ten buffers through a ring of four are two rounds and two more, so the index stands at 2.
    // The elapsed time below counts samples: 10 x 4096 at 4000 Hz is 10.24 s.
    EXPECT_EQ(c.in.BufferIndex(), 10 % 4);
    EXPECT_EQ(c.driver.queuedHeaders(), 4);
    EXPECT_DOUBLE_EQ(c.in.ElapsedTime(), 10 * 4096 / 4000.0);
}

TEST(AudioIO, SecondStartFailsAndLeavesTheRunningCaptureAlone)
{
    Capture c;
    ASSERT_TRUE(c.in.Start());
    c.feed(1);
    EXPECT_FALSE(c.in.Start());
    EXPECT_EQ(c.in.ErrorMessage, "Wave Input device is already open");
    // Still one open: the second start is turned down before it gets to the driver's open, and the
    // running capture keeps its queue and its counters.
    EXPECT_EQ(c.driver.opens, 1);
    c.feed(2);
    EXPECT_EQ(c.marks(), (std::vector<qint16>{1, 2}));
    EXPECT_EQ(c.in.FilledBuffers, 2);
}

TEST(AudioIO, HandlerReturningFalseDrainsTheRingAndTheDeviceClosesByItself)
{
    Capture c;
    int stops = 0;
    c.in.OnStop = [&](QObject*) { ++stops; };
    c.answer = [](int) { return false; };
    ASSERT_TRUE(c.in.Start());
    for (qint16 k = 1; k <= 3; ++k)
        c.feed(k);
    // The false answer to buffer 1 keeps it out of the ring, so the driver's four run down one by
    // one. After three, one is left, and the device stays open and Active until that one is back.
    EXPECT_TRUE(c.in.DeviceOpen());
    EXPECT_EQ(c.in.QueuedBuffers, 1);
    EXPECT_TRUE(c.in.Active);
    c.feed(4);
    EXPECT_FALSE(c.in.DeviceOpen());
    EXPECT_FALSE(c.in.Active);
    EXPECT_EQ(c.in.QueuedBuffers, 0);
    // FilledBuffers and the elapsed time are back at zero once the device has closed, while
    // ProcessedBuffers keeps its four. Code that needs the length of a run has to read it before
    // the end.
    EXPECT_EQ(c.in.FilledBuffers, 0);
    EXPECT_EQ(c.in.ProcessedBuffers, 4);
    DeliverPosted(); // the driver's word that the device is closed
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(c.driver.feedConstant(5), 0) << "nothing is queued any more";
    EXPECT_DOUBLE_EQ(c.in.ElapsedTime(), 0);
}

TEST(AudioIO, WithoutAHandlerBuffersAreCountedAndQueuedAgain)
{
    Capture c;
    // A missing handler counts as one that answers true, so six buffers can pass through the ring
    // of four.
    c.in.OnBufferFilled = nullptr;
    ASSERT_TRUE(c.in.Start());
    for (qint16 k = 1; k <= 6; ++k)
        c.feed(k);
    EXPECT_EQ(c.in.FilledBuffers, 6);
    EXPECT_EQ(c.in.QueuedBuffers, 4);
    EXPECT_TRUE(c.in.DeviceOpen());
}

TEST(AudioIO, StopsOnAClosedDeviceDoNothing)
{
    Capture c;
    c.in.StopAtOnce();
    c.in.StopGracefully();
    EXPECT_FALSE(c.in.DeviceOpen());
    EXPECT_FALSE(c.in.Active);
    EXPECT_EQ(c.driver.resets, 0);
    EXPECT_DOUBLE_EQ(c.in.ElapsedTime(), 0);
    // And once more after a run has ended.
    ASSERT_TRUE(c.in.Start());
    c.in.StopAtOnce();
    const int resets = c.driver.resets;
    c.in.StopAtOnce();
    c.in.StopGracefully();
    EXPECT_EQ(c.driver.resets, resets);
}

TEST(AudioIO, StopAtOnceReturnsEveryBufferWithoutDeliveringIt)
{
    Capture c;
    ASSERT_TRUE(c.in.Start());
    c.feed(1);
    c.in.StopAtOnce();
    EXPECT_FALSE(c.in.DeviceOpen());
    EXPECT_FALSE(c.driver.isOpen());
    EXPECT_EQ(c.driver.queuedHeaders(), 0) << "the driver keeps no buffer";
    DeliverPosted(); // the late notifications of the stopped run
    EXPECT_EQ(c.marks(), (std::vector<qint16>{1}));
    EXPECT_EQ(c.in.QueuedBuffers, 0);
    // Buffer 1 was delivered and put back, then the stop took all four from the driver. All are
    // counted as processed, 1 + 4 = 5, though the handler saw only the first.
    EXPECT_EQ(c.in.ProcessedBuffers, 5);
}

TEST(AudioIO, StopGracefullyDrainsTheBuffersStillWithTheDriver)
{
    Capture c;
    ASSERT_TRUE(c.in.Start());
    c.feed(1);
    c.in.StopGracefully();
    EXPECT_TRUE(c.in.DeviceOpen());
    // Buffer 1 was queued again before the stop, so four are still out. 2 to 4 leave one, which
    // keeps the device open; 5 is the last and closes it.
    for (qint16 k = 2; k <= 4; ++k)
        c.feed(k);
    EXPECT_TRUE(c.in.DeviceOpen());
    c.feed(5);
    EXPECT_FALSE(c.in.DeviceOpen());
    EXPECT_EQ(c.marks(), (std::vector<qint16>{1})) << "none is delivered while draining";
    EXPECT_EQ(c.in.QueuedBuffers, 0);
}

TEST(AudioIO, NoBufferOfAStoppedRunReachesTheNextRun)
{
    Capture c;
    ASSERT_TRUE(c.in.Start());
    c.feed(1);
    c.driver.feedConstant(2); // filled, its notification not yet handled
    c.in.StopAtOnce();
    // The same component is open again when the old notifications arrive, so an open device is no
    // proof that a notification is current. Counting them would take buffers off the new run's
    // four.
    ASSERT_TRUE(c.in.Start()); // before the late notifications of the first run arrive
    DeliverPosted();
    EXPECT_EQ(c.in.ProcessedBuffers, 0) << "the first run's notifications are left out";
    EXPECT_EQ(c.in.QueuedBuffers, 4);
    EXPECT_TRUE(c.in.DeviceOpen());
    c.feed(3);
    c.feed(4);
    EXPECT_EQ(c.marks(), (std::vector<qint16>{1, 3, 4}));
    EXPECT_EQ(c.in.FilledBuffers, 2);
    EXPECT_TRUE(c.in.ErrorMessage.isEmpty()) << c.in.ErrorMessage.toStdString();
}

TEST(AudioIO, HandlerThatRestartsTheCaptureKeepsItsBufferOutOfTheNewRun)
{
    // What the hourly upload does: stop, work, start again, all inside the handler.
    Capture c;
    c.answer = [&](int n) {
        if (n == 2) {
            // When the handler returns true, its buffer belongs to a run that is over, and the new
            // run has already queued all four. Queueing it once more would give one buffer to the
            // driver twice.
            c.in.StopAtOnce();
            EXPECT_TRUE(c.in.Start());
        }
        return true;
    };
    ASSERT_TRUE(c.in.Start());
    c.feed(1);
    c.feed(2);
    EXPECT_EQ(c.driver.queuedHeaders(), 4) << "each buffer is queued once";
    EXPECT_EQ(c.in.QueuedBuffers, 4);
    EXPECT_TRUE(c.in.ErrorMessage.isEmpty()) << c.in.ErrorMessage.toStdString();
    for (qint16 k = 3; k <= 7; ++k)
        c.feed(k);
    EXPECT_EQ(c.marks(), (std::vector<qint16>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(AudioIO, NotificationDuringTheHandlerWaitsUntilItReturns)
{
    // A handler that lets pending notifications through while it reads its buffer.
    Capture c;
    int depth = 0, deepest = 0;
    c.answer = [&](int) {
        ++depth;
        deepest = std::max(deepest, depth);
        if (c.got.back().front() == 1) {
            c.driver.feedConstant(2);
            c.driver.feedConstant(3);
            // Lets the notifications of 2 and 3 arrive while buffer 1 is still in use. They have
            // to be held back and handled in order after the return, or the handler would be
            // entered again from inside itself.
            DeliverPosted();
            EXPECT_EQ(c.got.size(), 1u) << "no delivery inside the handler";
            // Buffer 1 is being read and 2 and 3 wait: only the fourth is with the driver.
            EXPECT_EQ(c.driver.queuedHeaders(), 1);
        }
        --depth;
        return true;
    };
    ASSERT_TRUE(c.in.Start());
    c.feed(1);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(c.marks(), (std::vector<qint16>{1, 2, 3}));
    EXPECT_EQ(c.in.QueuedBuffers, 4);
    EXPECT_EQ(c.driver.queuedHeaders(), 4);
    c.feed(4);
    c.feed(5);
    EXPECT_EQ(c.marks(), (std::vector<qint16>{1, 2, 3, 4, 5}));
}

struct OpenFailureCase {
    const char* name;
    std::function<void(Capture&)> arrange;
    // A function and not a text, since the expected words come from the driver of the same
    // Capture, which exists only inside the loop.
    std::function<QString(const Capture&)> message;
};

TEST(AudioIO, FailuresToStartLeaveTheDeviceClosedWithTheDriversText)
{
    const std::vector<OpenFailureCase> cases{
        {"unknown device", [](Capture& c) { c.in.setWaveDevice(3); },
         [](const Capture& c) { return c.driver.errorText(WaveIn::BadDeviceId); }},
        {"no device at all", [](Capture& c) { c.in.setWaveDevice(WaveIn::NoSuchDevice); },
         [](const Capture& c) { return c.driver.errorText(WaveIn::BadDeviceId); }},
        {"open refused", [](Capture& c) { c.driver.failNextOpen = WaveIn::DeviceAllocated; },
         [](const Capture& c) { return c.driver.errorText(WaveIn::DeviceAllocated); }},
        {"prepare refused", [](Capture& c) { c.driver.failNextPrepare = WaveIn::NoMemory; },
         [](const Capture& c) { return c.driver.errorText(WaveIn::NoMemory); }},
        {"start refused", [](Capture& c) { c.driver.failNextStart = WaveIn::DeviceFailed; },
         [](const Capture& c) {
             return QStringLiteral("Error starting wave record: ") + c.driver.errorText(WaveIn::DeviceFailed);
         }},
        {"queue refused", [](Capture& c) { c.driver.failNextAddBuffer = WaveIn::InvalidParameter; },
         [](const Capture& c) { return c.driver.errorText(WaveIn::InvalidParameter); }},
    };
    for (const OpenFailureCase& k : cases) {
        Capture c;
        // The refusals at prepare, queue and start concern a device already opened, so the failing
        // start must also take back what is queued and close it. Each failNext value spoils one
        // call, so the retry below meets a working driver.
        k.arrange(c);
        EXPECT_FALSE(c.in.Start()) << k.name;
        EXPECT_EQ(c.in.ErrorMessage, k.message(c)) << k.name;
        EXPECT_FALSE(c.in.DeviceOpen()) << k.name;
        EXPECT_FALSE(c.in.Active) << k.name;
        EXPECT_FALSE(c.driver.isOpen()) << k.name;
        EXPECT_EQ(c.driver.queuedHeaders(), 0) << k.name;
        DeliverPosted();
        // The next start works.
        c.in.setWaveDevice(0);
        EXPECT_TRUE(c.in.Start()) << k.name << ": " << c.in.ErrorMessage.toStdString();
    }
}

TEST(AudioIO, FailedRequeueDrainsTheRest)
{
    Capture c;
    ASSERT_TRUE(c.in.Start());
    // Buffer 1 is delivered, and it is its return to the ring that fails. Three are left with the
    // driver: the capture no longer continues but closes only when they are back, and hands none
    // of them to the handler.
    c.driver.failNextAddBuffer = WaveIn::InvalidParameter;
    c.feed(1);
    EXPECT_EQ(c.in.ErrorMessage, c.driver.errorText(WaveIn::InvalidParameter));
    EXPECT_TRUE(c.in.DeviceOpen());
    EXPECT_FALSE(c.in.Continuing());
    for (qint16 k = 2; k <= 4; ++k)
        c.feed(k);
    EXPECT_FALSE(c.in.DeviceOpen());
    EXPECT_EQ(c.marks(), (std::vector<qint16>{1}));
}

TEST(AudioIO, DestroyingAnOpenCaptureStopsTheDriverFirst)
{
    ScriptedWaveInDriver driver;
    {
        TAudioIn in(driver);
        in.setWaveDevice(0);
        ASSERT_TRUE(in.Start());
        EXPECT_EQ(driver.queuedHeaders(), 4);
    }
    EXPECT_FALSE(driver.isOpen());
    EXPECT_EQ(driver.queuedHeaders(), 0);
    // Zero means that no buffer was there to fill: the destructor has taken all four back, so the
    // driver can't write into memory that is gone.
    EXPECT_EQ(driver.feedConstant(1), 0);
    DeliverPosted(); // the notifications for the gone component are dropped
}

} // namespace
