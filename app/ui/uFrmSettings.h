// The settings dialog: the scanner unit, the two age bounds, the display
// options, the hide delay, start with the desktop session, the language,
// output sending and statistics. The program's life makes one each time the
// main window asks, shows it modally and deletes it; only OK (result 1)
// changes anything: the settings record, the autostart entry and the
// language. Closing it any other way leaves all three as they were. After OK
// it tells what changed that the running program must act on (change(): the
// scanner choice, which the scan station reconnects).
//
// Scanner rows stand for the units the scanner client enumerated; each row
// carries its unit's own index, which is what the settings keep and what the
// client connects, also when units of other kinds come first.
//
// Main thread only; no exception leaves a slot.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

#include "app/clients/uQuorvix.h"
#include "app/settings/uProgSettings.h"
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRect;
class QSpinBox;
class QTabWidget;

namespace velmora {

class TScannerDeviceEngineHandler;

class TFrmSettings : public QDialog {
    Q_OBJECT
public:
    // Most units an enumeration may report; larger counts are refused.
    static constexpr int32_t kMaxUnits = 256;
    // Row height of the scanner list (and of the closed list).
    static constexpr int kScannerRowHeight = 64;

    // FormCreate: languages, version label, scanner list, the record into
    // the controls, then the translation. `scanners` may be null (no scanner
    // driver): the list stays empty.
    TFrmSettings(TScannerDeviceEngineHandler* scanners, TProgSettings& settings, QWidget* parent = nullptr);
    ~TFrmSettings() override;

    // Enumerates the scanner units into devList() and lists those of
    // subtype 0.
    void updatelist();
    // Record to controls, and controls to record (the latter also sets the
    // autostart entry and switches the language).
    void OptsToDiag();
    void DiagToOpts();
    // What the last DiagToOpts (OK) changed; nothing before it.
    const TSettingsChange& change() const { return fChange; }

    // The units as last enumerated, at their enumeration positions; a
    // position nothing was reported for has subtype -1.
    const std::vector<TScannerDeviceInfo>& devList() const { return fDevList; }
    // Stores one enumerated unit at position idx of `list`, sized to count;
    // both numbers come from the outside library, so a record outside the
    // count, or a count above kMaxUnits, is ignored.
    static void storeEnumerated(std::vector<TScannerDeviceInfo>& list, int32_t idx, int32_t count,
                                const TScannerDeviceInfo& info);
    // The unit index a scanner row stands for, -1 for no row.
    int32_t unitIndexOfRow(int row) const;
    // Paints scanner row `row` (cmbScannersDrawItem).
    void cmbScannersDrawItem(QPainter& painter, int row, const QRect& rect, bool selected) const;

    QComboBox* cmbScanners() const { return fCmbScanners; }
    QComboBox* cmbLanguage() const { return fCmbLanguage; }
    QSpinBox* nbBottom() const { return fNbBottom; }
    QSpinBox* nbTop() const { return fNbTop; }
    QSpinBox* nbHideDelay() const { return fNbHideDelay; }
    QCheckBox* checkBox(const char* name) const;
    QLineEdit* edOutputUrl() const { return fEdOutputUrl; }
    QLabel* versionLabel() const { return fLabel6; }
    QPushButton* btnOK() const { return fBtnOK; }
    QTabWidget* pageControl() const { return fPageControl1; }

private:
    void btnOKClick();
    void chkHideAutoClick();

    TScannerDeviceEngineHandler* fScanners;
    TProgSettings& fSettings;
    std::vector<TScannerDeviceInfo> fDevList;
    TSettingsChange fChange;

    QLabel* fLblDevice = nullptr;
    QComboBox* fCmbScanners = nullptr;
    QTabWidget* fPageControl1 = nullptr;
    QSpinBox* fNbBottom = nullptr;
    QSpinBox* fNbTop = nullptr;
    QSpinBox* fNbHideDelay = nullptr;
    QLabel* fLblAfter = nullptr;
    QLabel* fLblSeconds = nullptr;
    QCheckBox* fChkCOmpareMrz = nullptr;
    QCheckBox* fChkShowPhoto = nullptr;
    QCheckBox* fChkHideAge = nullptr;
    QCheckBox* fChkShowGender = nullptr;
    QCheckBox* fChkToFront = nullptr;
    QCheckBox* fChkHideAuto = nullptr;
    QCheckBox* fChkStartWithWindows = nullptr;
    QComboBox* fCmbLanguage = nullptr;
    QCheckBox* fChkOutput = nullptr;
    QLineEdit* fEdOutputUrl = nullptr;
    QCheckBox* fChkKeepStats = nullptr;
    QLabel* fLabel6 = nullptr;
    QPushButton* fBtnOK = nullptr;
};

}  // namespace velmora
