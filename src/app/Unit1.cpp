// The main window's shape: the fixed client area, Panel1, the main menu, and shutdown.
#include "app/Unit1.h"

#include "app/AppIcon.h"
#include "platform/Fonts.h"
#include "status/StatusServer.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace {
constexpr int ClientWidth = 1008;
constexpr int ClientHeight = 709;
} // namespace

TForm1::TForm1(Environment e, QWidget* parent)
    : QMainWindow(parent), env(std::move(e)), failureLog(*env.clock)
{
    files.SetWriteThrough(env.writeThrough);
    buildWindow();
    buildMainMenu();
    buildInputSelection();
    buildProcessingView();
    FormCreate();
    ReadUploadPassword();
}

TForm1::~TForm1()
{
    // The timers are children, and children outlive the members: without this they would leave
    // a clock that only the window's environment kept alive after it had gone.
    qDeleteAll(findChildren<ClockTimer*>());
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

    // Design-time timer settings; InitTimers sets them for the run.
    Timer1 = new ClockTimer(clock(), 1000, false, this);
    Timer2 = new ClockTimer(clock(), 60000, false, this);
    Timer3 = new ClockTimer(clock(), 5000, false, this);
    Timer4 = new ClockTimer(clock(), 1000, false, this);
    Timer5 = new ClockTimer(clock(), 5000, false, this);

    BuildTodaysCharts();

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
    Detection1 = bar->addMenu(QStringLiteral("Detection"));
    Action_Start = Detection1->addAction(QStringLiteral("Start"));
    Action_Stop = Detection1->addAction(QStringLiteral("Stop"));
    Action_Exit = Detection1->addAction(QStringLiteral("Exit"));
    connect(Action_Start, &QAction::triggered, this, [this] { Action_StartClick(); });
    connect(Action_Stop, &QAction::triggered, this, [this] { Action_StopClick(); });
    connect(Action_Exit, &QAction::triggered, this, [this] { Action_ExitClick(); });
    connect(Timer5, &ClockTimer::timeout, this, [this] { Timer5Timer(); });

    Audio1 = bar->addMenu(QStringLiteral("Audio"));
    Mixer1 = Audio1->addAction(QStringLiteral("Select Audio input"));
    SdrReceiver1 = Audio1->addAction(QString::fromUtf8("SDR receiver…"));

    RMOB1 = bar->addMenu(QStringLiteral("RMOB"));
    RMOB2 = RMOB1->addAction(QStringLiteral("Edit User Form"));
    connect(RMOB2, &QAction::triggered, this, [this] { RMOB2Click(); });
    Uploaddatahourly1 = RMOB1->addAction(QStringLiteral("Upload data to RMOB"));
    Uploaddatahourly1->setCheckable(true);
    buildUploadControls();

    About1 = bar->addAction(QStringLiteral("About"));
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });

    // Commands whose behaviour is not built yet stay visible but cannot be chosen. "Start" and
    // "Stop" follow the state of detection (InitMainmenu); until the start-up gets there,
    // neither can be chosen.
    for (QAction* a : {Action_Start, Action_Stop, Uploaddatahourly1})
        a->setEnabled(false);

    adjustSize();
    setFixedSize(sizeHint());
}

void TForm1::LogFailure(const QString& cause, const QString& what, const QString& why)
{
    failureLog.write(cause, what, why);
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
