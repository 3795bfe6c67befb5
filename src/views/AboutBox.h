#pragma once
// The About box: the product's name, version and build date, its icon, and what it does with a
// disclaimer. It is made once, hidden, and shown without blocking the window; closing it only
// hides it, so choosing "About" again shows the same box. It closes with its own button or Esc,
// so it never needs a window manager to go away.

#include <QWidget>

class QLabel;
class QPushButton;
class QPlainTextEdit;

class TAboutForm : public QWidget {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    // The program's icon, drawn here so that no picture file has to travel with the program.
    static QPixmap ApplicationIcon();

    QLabel* Label1 = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelDate = nullptr;
    QLabel* LabelAuthor = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* ImageIcon = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* CloseButton = nullptr;

    // Shows the box centred on `window` where that window is now.
    void ShowCentredOn(const QWidget& window);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
