#pragma once
// A main window for the benchmarks: a temporary root folder, a simulated clock and the scripted
// driver, with the capture stopped and every timer off, so only what a benchmark calls runs.

#include "app/Unit1.h"
#include "platform/ScriptedWaveIn.h"

#include <QTemporaryDir>
#include <memory>

struct BenchForm {
    QTemporaryDir dir;
    std::shared_ptr<SimulatedClock> clock;
    Environment env;
    std::unique_ptr<TForm1> form; // after the clock: the form's timers go before it

    explicit BenchForm(TDateTime start = EncodeDateTime(2024, 3, 5, 7, 15))
        : clock(std::make_shared<SimulatedClock>(start))
    {
        env.rootDir = dir.path();
        env.clock = clock;
        env.waveIn = std::make_shared<ScriptedWaveInDriver>();
        env.headless = true;
        form = std::make_unique<TForm1>(env);
        form->Action_StopClick();
        for (ClockTimer* t : {form->Timer1, form->Timer2, form->Timer3, form->Timer4, form->Timer5})
            t->setEnabled(false);
    }
};
