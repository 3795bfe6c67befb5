/*
 * Builds the About box from fixed pixel positions and draws the program's icon in code. The
 * constructor creates every child once, and ShowCentredOn places and shows the finished box as
 * often as it is wanted. The Close button and a plain Esc both end in close(), which only hides
 * the box because it is not set to be deleted on closing.
 */
#include "views/AboutBox.h"

#include "base/Version.h"
#include "platform/Fonts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// The font must be set before adjustSize, which measures the text with it; the other way round a
// larger or bold text could be cut off. The parent owns the label.
QLabel* PlaceLabel(QWidget* parent, const QString& name, const QString& text, int left, int top,
                   const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(font);
    l->adjustSize();
    l->move(left, top);
    return l;
}
} // namespace

// Paints on a QPixmap, so the application object must exist before this is called.
QPixmap TAboutForm::ApplicationIcon()
{
    // A night sky with one bright trail and its radio echo: the station's whole subject.
    QPixmap icon(64, 64);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x10, 0x18, 0x40));
    p.setPen(QPen(QColor(0x80, 0x90, 0xC0), 2));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    // The trail runs from fully transparent at the upper left to pale yellow at the lower right,
    // so it seems to fade in towards the bright head drawn at its end.
    QLinearGradient trail(QPointF(12, 12), QPointF(44, 40));
    trail.setColorAt(0, QColor(255, 255, 255, 0));
    trail.setColorAt(1, QColor(255, 240, 180));
    p.setPen(QPen(QBrush(trail), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(44, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 250, 220));
    p.drawEllipse(QPointF(45, 41), 4, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x40, 0xE0, 0x60), 2));
    // Three arcs of radius 8, 12 and 16 around the head's centre (45, 41). drawArc counts in
    // sixteenths of a degree, anticlockwise from three o'clock, so each arc runs from 200 to 260
    // degrees, to the lower left of the head.
    for (int r = 8; r <= 16; r += 4)
        p.drawArc(QRectF(45 - r, 41 - r, 2 * r, 2 * r), 200 * 16, 60 * 16);
    return icon;
}

TAboutForm::TAboutForm(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("AboutForm"));
    // A close button is all the title bar offers: no minimise, no maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("About"));
    // The children below are placed by hand for this size and no layout moves them. The text box,
    // for one, ends at x = 385 and y = 249, so a change here needs their positions changed too.
    setFixedSize(404, 257);
    setFont(DesignFontPx(QStringLiteral("Tahoma"), 11));
    setWindowIcon(QIcon(ApplicationIcon()));
    setAutoFillBackground(true);

    QFont title = DesignFontPx(QStringLiteral("Segoe UI"), 13);
    title.setBold(true);
    const QFont text = DesignFontPx(QStringLiteral("Segoe UI"), 11);
    Label1 = PlaceLabel(this, QStringLiteral("Label1"), QStringLiteral("Pelorus (PLR)"), 17, 16, title);
    LabelVersion = PlaceLabel(this, QStringLiteral("LabelVersion"),
                              QStringLiteral("Version: ") + ProgramVersion(), 17, 32, text);
    LabelDate = PlaceLabel(this, QStringLiteral("LabelDate"), QStringLiteral("Compiled Date: May 1, 2026"),
                           18, 53, text);
    LabelAuthor = PlaceLabel(this, QStringLiteral("LabelAuthor"),
                             QStringLiteral("Written by and for radio amateurs"), 17, 72, text);
    Label2 = PlaceLabel(this, QStringLiteral("Label2"), QStringLiteral("Meteor-scatter station software"), 17,
                        88, text);

    ImageIcon = new QLabel(this);
    ImageIcon->setObjectName(QStringLiteral("ImageIcon"));
    ImageIcon->setGeometry(320, 16, 65, 64);
    ImageIcon->setPixmap(ApplicationIcon());

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(17, 123, 368, 126);
    Memo1->setFont(text);
    Memo1->setReadOnly(true);
    QPalette memo = Memo1->palette();
    // Base is the colour behind the text; grey in place of the usual white marks the field as not
    // editable.
    memo.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    Memo1->setPalette(memo);
    Memo1->setPlainText(QStringLiteral(
        "Pelorus detects and analyses meteors entering the Earth's atmosphere automatically, from "
        "the audio output of a radio receiver able to receive CW or SSB signals.\n"
        "\n"
        "This program is free of charge and comes without any warranty of any kind. You use it "
        "at your own risk."));

    // Under the icon, in the room the labels leave free.
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setFont(text);
    CloseButton->setGeometry(320, 88, 65, 25);
    CloseButton->setDefault(true);
    // A plain QWidget has no accept or reject as a QDialog has, so the button closes the window
    // directly.
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
}

// Pass a top-level window: geometry() of a child widget is relative to its parent, not to the
// screen. A 1000 x 700 window at (100, 50) has its centre at (599, 399), which puts the 404 x 257
// box at (398, 271).
void TAboutForm::ShowCentredOn(const QWidget& window)
{
    // By the client areas: a frame this box has not been shown with yet is not known.
    QRect r(QPoint(0, 0), size());
    r.moveCenter(window.geometry().center());
    setGeometry(r);
    show();
    // The box may already be open behind another window, where show() alone would change nothing.
    raise();
    activateWindow();
    CloseButton->setFocus();
}

// QWidget does nothing of its own with Esc, so it is handled here. The focused Close button passes
// on an Esc it has no use for, and so it arrives here. With a modifier held the key is left to the
// base class.
void TAboutForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
