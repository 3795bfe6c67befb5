#pragma once
// A spin edit as the set-up controls expect one: its arrows keep the value inside its range, but
// a number typed into it is its value as typed, in range or not, until the control loses the
// focus. Handlers that read it must therefore check the range themselves.

#include <QSpinBox>

class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);
    void SetRange(int minValue, int maxValue);
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }

    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int min_ = 0, max_ = 100;
};
