#pragma once
// The start-up and the hot restart are fixed sequences of steps, each run to its end before the
// next begins. A step that throws ends its sequence there: what came after it has not run.

#include <QString>
#include <exception>
#include <functional>
#include <vector>

struct SequenceStep {
    int number; // the step's number in its sequence, as failures report it
    std::function<void()> action;
};

// Runs the steps in order; returns the number of the step that failed, 0 when all ran.
// `failed` hears of the failing step before the sequence gives up.
inline int RunSequence(const std::vector<SequenceStep>& steps,
                       const std::function<void(int number, const std::exception& why)>& failed)
{
    for (const SequenceStep& step : steps) {
        try {
            step.action();
        } catch (const std::exception& ex) {
            failed(step.number, ex);
            return step.number;
        }
    }
    return 0;
}
