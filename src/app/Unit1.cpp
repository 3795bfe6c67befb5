// The main window's shape: the fixed client area, Panel1, the main menu, the station's port
// and the window's steps of its sequences, and shutdown.
#include "app/Unit1.h"

#include "app/AppIcon.h"
#include "app/UploadLamp.h"
#include "archive/EventArchive.h"
#include "base/Numbers.h"
#include "base/Version.h"
#include "platform/Fonts.h"
#include "platform/ImageControl.h"
#include "platform/WindowCapture.h"
#include "status/StatusServer.h"

#include <QAction>
#include <QChartView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>

namespace {
constexpr int ClientWidth = 1008;
constexpr int ClientHeight = 709;
} // namespace

TForm1::TForm1(Environment e, QWidget* parent)
    : QMainWindow(parent), env_(std::move(e)),
      station_(std::make_unique<Station>(env_, *static_cast<StationViews*>(this)))
{
    Timer1 = station_->timer1();
    Timer2 = station_->timer2();
    Timer3 = station_->timer3();
    Timer5 = station_->timer5();
    buildWindow();
    buildMainMenu();
    buildInputSelection();
    buildProcessingView();
    FormCreate();
}

TForm1::~TForm1()
{
    // The window's own timer is a child, and children outlive the members: without this it
    // would leave a clock that only the station's environment kept alive after it had gone.
    qDeleteAll(findChildren<ClockTimer*>());
    // The windows of their own have timers on the clock too; the environment that keeps the
    // clock alive is a member, gone before them otherwise.
    Form3.reset();
    AboutBox.reset();
    statusPage_.reset();
    // The station goes before the views it draws on.
    station_.reset();
}

void TForm1::FormCreate()
{
    StartArchive();
    station_->FormCreate();
    // Also after a failed start-up: a station without a screen then shows what went wrong.
    StartStatusPage();
}

void TForm1::buildWindow()
{
    // A fixed window with the system menu and the minimise button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(DesignFontPx(QStringLiteral("Tahoma"), 11));
    setWindowIcon(ApplicationIcon());

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientArea->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(ClientArea);

    Panel1 = new QFrame(ClientArea);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, ClientWidth, ClientHeight);
    Panel1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Panel1->setLineWidth(1);

    // The design-time setting of the window's own timer.
    Timer4 = new ClockTimer(station_->clock(), 1000, false, this);

    buildTodaysCharts();

    StatusBar1 = new QStatusBar(Panel1);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(1, ClientHeight - 20, ClientWidth - 2, 19);

    buildViews();
    buildSetupControls();

    // Captions of the views, hidden until detection first starts.
    auto caption = [this](const QString& name, const QString& text, int x, int y) {
        auto* label = new QLabel(text, Panel1);
        label->setObjectName(name);
        label->setFont(DesignFontPx(QStringLiteral("Segoe UI Semibold"), 11));
        label->move(x, y);
        label->adjustSize();
        label->hide();
        return label;
    };
    LabelSpectrogram = caption(QStringLiteral("LabelSpectrogram"), QStringLiteral("Spectrogram"), 364, 24);
    LabelUTC = caption(QStringLiteral("LabelUTC"), QStringLiteral("UTC"), 926, 354);
    LabelLastBurst = caption(QStringLiteral("LabelLastBurst"), QStringLiteral("Last burst"), 358, 388);
}

void TForm1::buildMainMenu()
{
    QMenuBar* bar = menuBar();
    Detection1 = bar->addMenu(QStringLiteral("&Detection"));
    Action_Start = Detection1->addAction(QStringLiteral("&Start"));
    Action_Stop = Detection1->addAction(QStringLiteral("S&top"));
    Action_Exit = Detection1->addAction(QStringLiteral("E&xit"));
    connect(Action_Start, &QAction::triggered, this, [this] { Action_StartClick(); });
    connect(Action_Stop, &QAction::triggered, this, [this] { Action_StopClick(); });
    connect(Action_Exit, &QAction::triggered, this, [this] { Action_ExitClick(); });

    Audio1 = bar->addMenu(QStringLiteral("&Audio"));
    Mixer1 = Audio1->addAction(QStringLiteral("&Select Audio input"));
    SdrReceiver1 = Audio1->addAction(QString::fromUtf8("SDR &receiver…"));

    RMOB1 = bar->addMenu(QStringLiteral("&RMOB"));
    RMOB2 = RMOB1->addAction(QStringLiteral("&Edit User Form"));
    connect(RMOB2, &QAction::triggered, this, [this] { RMOB2Click(); });
    Uploaddatahourly1 = RMOB1->addAction(QStringLiteral("&Upload data to RMOB"));
    Uploaddatahourly1->setCheckable(true);
    buildUploadControls();

    About1 = bar->addAction(QStringLiteral("A&bout"));
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });

    // Commands whose behaviour is not built yet stay visible but cannot be chosen. "Start" and
    // "Stop" follow the state of detection (InitMainmenu); until the start-up gets there,
    // neither can be chosen.
    for (QAction* a : {Action_Start, Action_Stop, Uploaddatahourly1})
        a->setEnabled(false);

    // F10 opens the first menu, as on the system the design was made for; from there the arrow
    // keys reach every command. Alt and a command's underlined letter do the rest.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(Detection1->menuAction()); });

    adjustSize();
    setFixedSize(sizeHint());
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    BringTimeChartUpToDate();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!closing_) {
        closing_ = true;
        FormClose();
    }
    event->accept();
}

void TForm1::UpdateMainFormcaption()
{
    setWindowTitle(QStringLiteral("Pelorus (PLR)  v") + ProgramVersion());
}

// ---- The station's port ----

Bitmap& TForm1::Spectrogram()
{
    return Image2->picture();
}

Bitmap& TForm1::Colorgram()
{
    return Image1->picture();
}

Bitmap& TForm1::Ping()
{
    return Image12->picture();
}

void TForm1::PassEnded()
{
    // The processing view, once, when it was asked for since the pass before.
    if (!viewProcessing_)
        return;
    Form3->show();
    viewProcessing_ = false;
}

void TForm1::ShowStatus(const QString& text)
{
    if (!StatusBar1)
        return;
    StatusBar1->showMessage(text);
    StatusBar1->repaint();
}

void TForm1::Warn(StationWarning kind, const QString& text)
{
    if (env_.headless)
        return;
    QPointer<QMessageBox>& open = messages_[static_cast<size_t>(kind)];
    if (open) {
        // One box of a kind at a time: a control that writes on every step (the track bar)
        // would otherwise pile up a box per step.
        open->setText(text);
        return;
    }
    // Not modal: detection goes on while the observer reads it.
    const QMessageBox::Icon icon = kind == StationWarning::StartUp || kind == StationWarning::SettingsWrite
                                       ? QMessageBox::Critical
                                       : QMessageBox::Warning;
    auto* box = new QMessageBox(icon, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    // A failed start-up may show several; only the others are kept to one.
    if (kind != StationWarning::StartUp)
        open = box;
}

QImage TForm1::Render(StationPicture which)
{
    switch (which) {
    case StationPicture::Spectrogram:
        return Image2->picture().image();
    case StationPicture::Colorgram:
        return Image1->picture().image();
    case StationPicture::HourlyChart:
        return RenderWidget(Chart5);
    case StationPicture::FrequencyChart:
        return RenderWidget(Chart2);
    case StationPicture::SpectrogramGroup:
        BringTimeChartUpToDate();
        return CaptureWidgetRect(this, QRect(350, 16, 638, 361));
    case StationPicture::SpectrogramWide:
        BringTimeChartUpToDate();
        return CaptureWidgetRect(this, QRect(358, 16, 646, 361));
    case StationPicture::SignalChart: {
        BringTimeChartUpToDate();
        const QRect c = Chart1->geometry();
        return CaptureWidgetRect(
            this, QRect(c.left(), c.top(), c.left() + c.width() - 10, c.top() + c.height() - 22));
    }
    }
    return {};
}

void TForm1::ShowBurst(const Bitmap& picture)
{
    Image8->setPicture(picture);
    Image8->move(static_cast<int>(Image6->x() + rnd(Image6->width() / 2.0) - rnd(Image8->width() / 2.0)),
                 406);
}

void TForm1::RestoreBurst(const QString& path)
{
    Image8->loadFromFile(path);
    Image8->move(434, 406);
}

// ---- The window's steps of the station's sequences ----

void TForm1::Step(WindowStep step)
{
    switch (step) {
    case WindowStep::Caption:
        UpdateMainFormcaption();
        break;
    case WindowStep::TimeChart:
        InitTimeChart();
        break;
    case WindowStep::VerticalBars:
        InitVerticalBarsChart();
        break;
    case WindowStep::Frames:
        InitFrames();
        break;
    case WindowStep::MainMenu:
        InitMainmenu();
        break;
    case WindowStep::Controls:
        ShowControlsFromStation();
        break;
    case WindowStep::ColourSpan:
        ShowColourSpan();
        break;
    case WindowStep::UploadSwitch:
        ShowUploadSwitch();
        break;
    case WindowStep::Started:
        Action_Start->setEnabled(false);
        Action_Stop->setEnabled(true);
        Action_Exit->setEnabled(true);
        for (QWidget* view :
             {static_cast<QWidget*>(Chart1), static_cast<QWidget*>(Chart2), static_cast<QWidget*>(Chart3),
              static_cast<QWidget*>(Chart5), static_cast<QWidget*>(LabelLastBurst),
              static_cast<QWidget*>(LabelSpectrogram), static_cast<QWidget*>(LabelUTC)})
            view->setVisible(true);
        break;
    case WindowStep::Stopped:
        Action_Start->setEnabled(true);
        Action_Stop->setEnabled(false);
        Action_Exit->setEnabled(true);
        break;
    }
}

void TForm1::InitMainmenu()
{
    Action_Start->setEnabled(true);
    Action_Stop->setEnabled(false);
    Action_Exit->setEnabled(true);
}
