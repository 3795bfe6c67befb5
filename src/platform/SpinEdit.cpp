/*
 * Holds two ranges at once: QSpinBox gets half the span of int, so its own check lets out-of-range
 * typing through, while stepping and the loss of focus clamp to min_ and max_.
 */
#include "platform/SpinEdit.h"

#include <QLineEdit>
#include <algorithm>
#include <limits>

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent)
{
    // The box itself takes any integer; the design range is kept here.
    QSpinBox::setRange(std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2);
    setKeyboardTracking(true);
}

void SpinEdit::SetRange(int minValue, int maxValue)
{
    min_ = minValue;
    max_ = maxValue;
}

void SpinEdit::stepBy(int steps)
{
    // With a range of 0 to 100, a step of 1 and 500 typed, a step down gives 499, which the clamp
    // turns into 100.
    setValue(std::clamp(value() + steps * singleStep(), min_, max_));
    selectAll();
}

QValidator::State SpinEdit::validate(QString& input, int& pos) const
{
    if (input.isEmpty() || input == QLatin1String("-"))
        return QValidator::Intermediate;
    return QSpinBox::validate(input, pos);
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    StepEnabled e = StepNone;
    if (value() < max_)
        e |= StepUpEnabled;
    if (value() > min_)
        e |= StepDownEnabled;
    return e;
}

void SpinEdit::focusOutEvent(QFocusEvent* event)
{
    // The base class goes first, so that typed text is settled before the range check.
    QSpinBox::focusOutEvent(event);
    if (value() < min_ || value() > max_)
        setValue(std::clamp(value(), min_, max_));
}
