// The program's one window: a small borderless panel that lives in the
// notification area, comes forward when a document or an eID card is
// presented, shows the age verdict in the colours of its state and hides
// itself again.
//
// The window only shows: widgets and layout, the pictures, the actions and
// the tray menu, the notification area and visibility, dragging, the clock,
// the look of a state and the words of the language shown. It is the scan
// road's view (IScanView): the program's life starts the scan station
// (app/station/scan_station.h, which joins the clients to the road and owns
// the road's timers) with the window as the view and stops it before the
// window goes. The window starts nothing, sets no language (it shows the one
// set and follows every switch) and leaves the application's policies to
// the program's life.
//
// Main thread only; no exception leaves a handler.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/station/scan_road.h"
#include "app/ui/state_look.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

namespace velmora {

class TBrelmCircularImage;
class TBrelmFlatColorButton;
class TBrelmMultiLanguageProvider;
class TBrelmOutlinedText;
class TScanStation;
struct TProgSettings;

// ---- The window ----

// What the window works with besides its scan station. Pointers are not
// owned and must outlive the window; a null service is simply not used.
struct TMainVelmoraServices {
    TBrelmMultiLanguageProvider* lang = nullptr;  // the global provider when null
    // The settings dialog, shown modally; whoever gives it acts on what OK
    // changed. The window then shows what the settings say.
    std::function<void(QWidget* parent)> runSettingsDialog;
    // The statistics window, shown modally.
    std::function<void(QWidget* parent)> runStatsWindow;
    // Ends the program (the application's event loop by default).
    std::function<void()> quit;
    // Whether a notification area exists (asked once, at creation).
    std::function<bool()> trayAvailable;
    bool debuggerAttached = false;
};

class TFrmMainVelmora : public QWidget, public IScanView {
    Q_OBJECT
public:
    // `station` must outlive the window, and be stopped before the window
    // goes when it was started with the window as its view.
    TFrmMainVelmora(TScanStation& station, TMainVelmoraServices services, QWidget* parent = nullptr);
    ~TFrmMainVelmora() override;

    // The shown state's position in MainStateIds(), -1 for none.
    int activeIndex() const;
    const TStateInfo& activeState() const { return fActiveState; }
    const std::map<std::string, TStateInfo>& stateTable() const { return fStateInfo; }
    // The clients joined to the road this window shows.
    TScanStation& station() { return fStation; }

    void ActionListUpdate();
    void languageChanged(const QString& display, const QString& file);

    // Brings the window out of the notification area / hides it there (or,
    // without a notification area, minimises it so it stays reachable).
    void showFromTray();
    void hideToTray();

    // What tests and the start-up look at.
    bool trayInUse() const { return fTrayInUse; }
    QTimer* clockTimer() const { return fClockTimer; }
    QSystemTrayIcon* trayIcon() const { return fTrayIcon; }
    QMenu* trayPopup() const { return fTrayPopup; }
    QAction* acClose() const { return fAcClose; }
    QAction* acSettings() const { return fAcSettings; }
    QAction* acStats() const { return fAcStats; }
    QLabel* scannerLabel() const { return fLblScanner; }
    QLabel* timeLabel() const { return fLblTime; }
    TBrelmOutlinedText* ageLabel() const { return fLblAge; }
    TBrelmOutlinedText* genderLabel() const { return fLblGender; }
    TBrelmCircularImage* photo() const { return fImgPhoto; }
    TBrelmFlatColorButton* closeButton() const { return fBtnClose; }
    QPushButton* stepButton() const { return fButton2; }

    void Timer1Timer();
    void Button2Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // The words of the language shown: the actions, the scanner line and the
    // shown verdict's gender.
    void showLanguage();
    void buildControls();
    void buildActions();
    void acCloseExecute();
    void acSettingsExecute();
    void acStatsExecute();
    void showPlaceholder();
    TProgSettings& settings() const;

    // IScanView: what the road shows.
    void refresh() override;
    void showEmpty(TRoadState state) override;
    void showVerdict(const TRoadVerdict& verdict, const std::string& genderText) override;
    void showPhoto(TPhotoSource source, const QImage& photo) override;
    void showState(TRoadState state) override;
    void bringForward() override;
    void sendBack() override;
    std::string genderText(const std::string& code) override;
    QString langText(const QString& key, const QString& section, const QString& def) const;
    QString genderWord(const std::string& code) const;

    TScanStation& fStation;
    TMainVelmoraServices fServices;
    // The gender code of the verdict on screen, so a language switch can
    // give its word anew; none without a verdict.
    std::optional<std::string> fShownGender;

    std::map<std::string, TStateInfo> fStateInfo;
    TStateInfo fActiveState;
    bool fActualCanClose = false;
    bool fTrayInUse = false;
    QPoint fDragOffset;
    bool fDragging = false;

    // Controls.
    QWidget* fPanel1 = nullptr;
    QWidget* fPanel2 = nullptr;
    QWidget* fPanel3 = nullptr;
    QWidget* fPanel4 = nullptr;
    QLabel* fLblTitle = nullptr;
    TBrelmFlatColorButton* fBtnClose = nullptr;
    QPushButton* fButton1 = nullptr;
    QPushButton* fButton2 = nullptr;
    QPushButton* fButton3 = nullptr;
    QLabel* fLblScanner = nullptr;
    QLabel* fLblTime = nullptr;
    QLabel* fImgLogo = nullptr;
    QLabel* fImMascotIcon = nullptr;
    TBrelmCircularImage* fImgPhoto = nullptr;
    TBrelmOutlinedText* fLblAge = nullptr;
    TBrelmOutlinedText* fLblGender = nullptr;
    std::vector<QPixmap> fMascots;  // one per state, in state order
    QImage fPlaceholder;

    QAction* fAcClose = nullptr;
    QAction* fAcSettings = nullptr;
    QAction* fAcStats = nullptr;
    QMenu* fTrayPopup = nullptr;
    QSystemTrayIcon* fTrayIcon = nullptr;
    QTimer* fClockTimer = nullptr;
};

}  // namespace velmora
