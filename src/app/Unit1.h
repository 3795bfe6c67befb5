#pragma once
// TForm1, the main window: the controls at their places, the menus, and the dialogs. The run
// itself is the Station's (station/Station.h), which the window drives and shows.
//
// What must not go in here: state of the run. The window keeps the Part's handler names, each a
// short forward to the station; it shows what the station hands its port (StationViews) and
// what the station's accessors say, and asks the station for every change. Its own state is
// private and concerns the window only (which dialog is open, whether the signal chart is
// stale). Its public fields are the widgets and timers the program's design names.
//
// Everything runs on the user-interface thread. No method spins a nested event loop.

#include "app/Environment.h"
#include "bulletin/UploadAccountDialog.h"
#include "platform/ImageControl.h"
#include "station/Station.h"
#include "status/StationSnapshot.h"
#include "status/StationStatusPage.h"
#include "status/StatusSnapshot.h"
#include "views/AboutBox.h"
#include "views/ProcessingView.h"
#include "views/WindowCharts.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class SdrReceiverDialog;
class UploadLamp;
class DayAxis;
class EventArchive;
class HistoryWindow;
class DayBarSeries;
class QAction;
class QChartView;
class QComboBox;
class QValueAxis;
class QMenu;
class QFrame;
class QStatusBar;
class QLabel;
class QLineSeries;
class TForm2;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QSlider;
class SpinEdit;
class ShapeControl;

class TForm1 : public QMainWindow, private StationViews {
    Q_OBJECT
public:
    // Builds the window as designed and runs the start-up sequence.
    explicit TForm1(Environment env, QWidget* parent = nullptr);
    ~TForm1() override;

    // The run the window shows.
    Station& station() { return *station_; }
    const Station& station() const { return *station_; }

    // ---- The Parts' handlers, forwards to the station or to the window's own controls ----
    void FormCreate();
    void Action_StartClick();
    void Action_StopClick();
    void Action_ExitClick();
    void FormClose();
    void HotRestart() { station_->HotRestart(); }
    void About1Click();
    void RMOB2Click();
    // Shows the observer form filled with the stored details, without blocking detection, and
    // when it closes stores what was saved; then runs `whenClosed`. Sender plays no part.
    void OpenRMOBFormular(QObject* Sender, std::function<void()> whenClosed = {});
    void Uploaddatahourly1Click();
    void UploadAccount1Click();
    void Mixer1Click();
    // "SDR receiver…": the SDR's settings; applying them stores them and restarts on the SDR.
    void SdrReceiver1Click();
    void ComboBox1Select(int index);
    void Viewprocessinglive1Click();
    // The processing view was asked for and is shown at the end of the next pass.
    bool ProcessingViewRequested() const { return viewProcessing_; }
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton1MouseDown();
    void RadioButton2MouseDown();
    void RadioButton3MouseDown();
    void SpinEdit1Change();
    void SpinEdit2Change();
    void Panel2Click();
    void Panel3Click();
    void Timer4Timer();
    void TrackBar1Change();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox5Click();
    void CheckBox6Click();
    // Refills Series1 with the time window's samples and rescales the left axis.
    void RefillTimeChart();
    // The window's set-up steps, as the station's sequences run them.
    void InitTimeChart();
    void InitSpectrogramVerticalScale();
    void InitDailyBarChart();
    void InitSNandFPeakChart();
    void InitVerticalBarsChart();
    // A rectangle of `Form` saved as a BMP file; the signal chart is brought up to date first.
    void CaptureFormPart(QWidget* Form, const QString& FileName, int X, int Y, int Width, int Height);

    // ---- The status page in the browser ----
    // The page's address, "http://ADDR:PORT/", while it is served; empty otherwise.
    QString StatusPageUrl() const;
    // Why the page asked for could not be served; empty while it is served or was not asked for.
    const QString& StatusPageError() const;
    StatusServer* statusServer() const;

    // ---- The event archive ----
    // Absent only before the start-up.
    EventArchive* archive() const { return archive_.get(); }
    QString ArchiveFileName() const;
    // Detection > History…: the non-modal window over the archive, made at its first opening.
    void History1Click();
    HistoryWindow* History() const { return history_; }
    // What the page shows now, from the station and the views.
    StatusSnapshot StatusNow() const;
    QImage StatusPictureNow(StatusPicture which);

    // The message box of a kind while it is open.
    QMessageBox* OpenMessage(StationWarning kind) const { return messages_[static_cast<size_t>(kind)]; }
    // The account window while it exists.
    UploadAccountDialog* AccountDialog() const { return accountDialog_; }

    // ---- Timers, armed on the station's clock (Timer4 is the window's own) ----
    ClockTimer* Timer1 = nullptr; // periodic spectrogram picture
    ClockTimer* Timer2 = nullptr; // burst picture, one shot
    ClockTimer* Timer3 = nullptr; // colour range re-centring after a start, one shot
    ClockTimer* Timer4 = nullptr; // re-enabling the band-edge controls, one shot
    ClockTimer* Timer5 = nullptr; // watchdog

    // ---- Forms ----
    QPointer<TForm2> Form2; // the observer form while it is open
    std::unique_ptr<TForm3> Form3;
    std::unique_ptr<TAboutForm> AboutBox;

    // ---- Today's charts ----
    QChartView* Chart5 = nullptr; // hourly rate of today
    DayBarSeries* Series6 = nullptr;
    DayAxis* Chart5BottomAxis = nullptr;
    QValueAxis* Chart5LeftAxis = nullptr;
    QChartView* Chart2 = nullptr;   // frequency of today's detections
    QLineSeries* Series3 = nullptr; // shows its points only
    DayAxis* Chart2BottomAxis = nullptr;
    QValueAxis* Chart2LeftAxis = nullptr;

    // ---- Views ----
    ImageControl* Image1 = nullptr; // the month's colorgram
    ImageControl* Image2 = nullptr; // the spectrogram, one column per buffer
    ImageControl* Image3 = nullptr; // frames behind the window's groups: Image3 .. Image7,
    ImageControl* Image4 = nullptr; // Image9 .. Image11
    ImageControl* Image5 = nullptr;
    ImageControl* Image6 = nullptr;
    ImageControl* Image7 = nullptr;
    ImageControl* Image8 = nullptr; // last burst, sizes itself to its picture
    ImageControl* Image9 = nullptr;
    ImageControl* Image10 = nullptr;
    ImageControl* Image11 = nullptr;
    ImageControl* Image12 = nullptr; // last ping
    QChartView* Chart1 = nullptr;    // samples of the time window
    QLineSeries* Series1 = nullptr;
    QValueAxis* Chart1LeftAxis = nullptr;
    QValueAxis* Chart1BottomAxis = nullptr;
    QChartView* Chart3 = nullptr; // frequency scale of the spectrogram
    QLineSeries* Series5 = nullptr;
    QValueAxis* Chart3RightAxis = nullptr;
    QLabel* Label6 = nullptr; // "[Hz]"

    // ---- Spectrogram set-up, sensitivity and picture switches ----
    QLabel* Label10 = nullptr;            // "Spectrogram Setup"
    QLabel* Label11 = nullptr;            // "Color range [dB]"
    QRadioButton* RadioButton1 = nullptr; // 15
    QRadioButton* RadioButton2 = nullptr; // 20
    QRadioButton* RadioButton3 = nullptr; // 30
    QLabel* Label12 = nullptr;            // "Frequency range [Hz]"
    QLabel* Label13 = nullptr;            // "Low Freq."
    QLabel* Label14 = nullptr;            // "High Freq."
    SpinEdit* SpinEdit1 = nullptr;        // lower band edge
    SpinEdit* SpinEdit2 = nullptr;        // upper band edge
    QPushButton* Panel2 = nullptr;        // "Save" of the lower edge
    QPushButton* Panel3 = nullptr;        // "Save" of the upper edge
    QLabel* Label15 = nullptr;            // "Save periodically"
    QCheckBox* CheckBox1 = nullptr;       // "Spectrogram (10 min)"
    QCheckBox* CheckBox2 = nullptr;       // "Colorgram (monthly)"
    QCheckBox* CheckBox3 = nullptr;       // "Daily BarGraph (daily)"
    QCheckBox* CheckBox4 = nullptr;       // "Burst Pictures"
    QCheckBox* CheckBox5 = nullptr;       // "Audio Freq. of det. (daily)"
    QCheckBox* CheckBox6 = nullptr;       // "Ping Pictures"
    QLabel* Label7 = nullptr;             // "Detection sensitivity [%]"
    QLabel* Label2 = nullptr;             // "Low"
    QLabel* Label3 = nullptr;             // "High"
    QSlider* TrackBar1 = nullptr;         // detection sensitivity, 0 to 100

    // ---- Upload ----
    ShapeControl* Shape1 = nullptr; // the upload lamp: green on, red off
    QLabel* Label9 = nullptr;       // "Detections uploaded to " and the bulletin's address

    // ---- Main menu ----
    QMenu* Detection1 = nullptr;
    QAction* Action_Start = nullptr;
    QAction* Action_Stop = nullptr;
    QAction* Action_Exit = nullptr;
    QAction* History1 = nullptr;            // "History…"
    QAction* Viewprocessinglive1 = nullptr; // "View processing"
    QMenu* Audio1 = nullptr;
    QAction* Mixer1 = nullptr;       // "Select Audio input"
    QAction* SdrReceiver1 = nullptr; // "SDR receiver…"
    QComboBox* ComboBox1 = nullptr;  // the inputs, shown by "Select Audio input" until one is chosen
    QMenu* RMOB1 = nullptr;
    QAction* RMOB2 = nullptr;             // "Edit User Form"
    QAction* Uploaddatahourly1 = nullptr; // "Upload data to RMOB"
    QAction* UploadAccount1 = nullptr;    // "Upload account..."
    QAction* About1 = nullptr;

    // ---- Window controls ----
    QWidget* ClientArea = nullptr; // the 1008 x 709 client area
    QFrame* Panel1 = nullptr;      // fills the client area and carries every view and control
    QStatusBar* StatusBar1 = nullptr;
    QLabel* LabelSpectrogram = nullptr; // "Spectrogram", over the spectrogram group
    QLabel* LabelUTC = nullptr;         // "UTC", under the spectrogram's time marks
    QLabel* LabelLastBurst = nullptr;   // "Last burst", over the burst and ping views

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // ---- The station's port ----
    Bitmap& Spectrogram() override;
    Bitmap& Colorgram() override;
    Bitmap& Ping() override;
    void TimeWindowSlid(const std::vector<qint32>& window, qint32 rate) override;
    void PassEnded() override;
    void SetTodaysDay(TDateTime midnight, const QString& title, bool clearPoints, bool clearBars) override;
    void ResetTodaysCharts(TDateTime midnight, const QString& title, double low, double high) override;
    void AddPoint(TDateTime start, double frequency) override;
    void AddPoints(const QList<QPointF>& points) override;
    void AddBars(const std::vector<HourBar>& bars) override;
    void SetBars(TDateTime day, const QString& title, const std::vector<HourBar>& bars) override;
    void SetBand(double low, double high) override;
    void ShowStatus(const QString& text) override;
    void Warn(StationWarning kind, const QString& text) override;
    QImage Render(StationPicture which) override;
    void ShowBurst(const Bitmap& picture) override;
    void RestoreBurst(const QString& path) override;
    // ---- The window's steps of the station's sequences ----
    void Step(WindowStep step) override;

    void buildWindow();
    void buildMainMenu();
    void buildViews();
    void buildSetupControls();
    void buildTodaysCharts();
    // Today's charts as the models the views share.
    HourlyRateChart rateChart() const;
    FrequencyChart frequencyChart() const;
    void buildInputSelection();
    void buildProcessingView();
    void buildUploadControls();
    void UpdateMainFormcaption();
    void InitFrames();
    void InitMainmenu();
    void ShowControlsFromStation();
    void ShowColourSpan();
    void ShowUploadSwitch();
    void PaintUploadLamp(bool on);
    void BringTimeChartUpToDate();
    void StorePictureSwitch(QCheckBox* box);
    void StartStatusPage();
    void StartArchive();
    ProcessingFigures ProcessingFiguresNow() const;

    Environment env_;
    SignalChart signalChart_;
    ScaleChart scaleChart_;
    std::unique_ptr<Station> station_;
    bool closing_ = false;
    bool viewProcessing_ = false;
    bool timeChartStale_ = false;
    const std::vector<qint32>* timeWindow_ = nullptr;
    qint32 timeRate_ = 0;
    std::array<QPointer<QMessageBox>, 4> messages_;
    QPointer<UploadAccountDialog> accountDialog_;
    SdrReceiverDialog* sdrDialog_ = nullptr;
    // After the station, which publishes to it until its end; before the status page, which
    // reads from it.
    std::unique_ptr<EventArchive> archive_;
    HistoryWindow* history_ = nullptr; // a child, hidden when closed
    std::unique_ptr<StationStatusPage> statusPage_;
    std::unique_ptr<UploadLamp> uploadLamp_;
};
