// The statistics window: the counts of the statistics store over a chosen
// period as four bar charts (gender, document type, state, age range) with
// the total number of scans; it saves the statistics document as a JSON file
// and clears the store. The main window makes one, shows it modally and
// deletes it.
//
// Main thread only. No exception leaves a slot: a failure goes to the error
// display (the store reports its own database errors through its onError).
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"
class QAction;
class QBarCategoryAxis;
class QStackedBarSeries;
class QValueAxis;
class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QFont;
class QLabel;
class QPushButton;
class QToolBar;

namespace velmora {

class TDMStats;
struct TStatsResult;

// The period of a range item: 0 = the last 7 days, 1 = the last 30 days (both
// up to now), 2 = the two dates as given; anything else is the date value 0
// for both ends. The store widens it to whole days.
struct TStatsPeriod {
    plat::DateValue from = 0;
    plat::DateValue to = 0;
};
TStatsPeriod StatsPeriodFor(int item, plat::DateValue now, plat::DateValue from, plat::DateValue to);

// The value axis of a chart: 0 to `max` in steps of `step`; the step is a
// whole 1, 2 or 5 times a power of ten (at least 1) and `max` the first
// multiple of it at or above the highest count (at least one step).
struct TStatsAxisScale {
    int64_t max = 1;
    int64_t step = 1;
};
TStatsAxisScale StatsAxisScale(int64_t highest);

// The fixed palette the bars take their colours from, bar n colour n mod size.
const std::vector<uint32_t>& StatsBarPalette();

// A bar's label as the chart shows it (rich text): lines no wider than
// `width` where the text allows, broken at blanks, after "-" and "/", and at
// soft hyphens (U+00AD, shown as "-" where a line ends there and dropped
// elsewhere); centred when it takes more than one line. A word without a
// break stays whole, however wide.
QString StatsBarLabel(const QString& text, qreal width, const QFont& font);

class TFrmStats : public QDialog {
    Q_OBJECT
public:
    // What the window asks the user; replaceable so tests need no native
    // dialogs. askFileName gives "" when cancelled; confirm gives true on Yes.
    struct TAsk {
        std::function<QString(QWidget* parent)> askFileName;
        std::function<bool(QWidget* parent, const QString& title, const QString& text)> confirm;
        std::function<void(QWidget* parent, const QString& message)> showError;
    };
    // The standard forms: the save-file dialog, a Yes/No question, a
    // critical message box.
    static TAsk standardAsk();

    // FormCreate: translated, the last 7 days selected and counted.
    explicit TFrmStats(TDMStats& store, QWidget* parent = nullptr, TAsk ask = standardAsk());
    ~TFrmStats() override;

    // Counts the selected period again and redraws the charts and the total.
    void doRefresh();

    // The controls, by their component names (tests and the main window).
    QComboBox* cmbRange() const { return fCmbRange; }
    QDateEdit* dateFrom() const { return fDateFrom; }
    QDateEdit* dateTo() const { return fDateTo; }
    QLabel* lblScansTot() const { return fLblScansTot; }
    // DBChart1 .. DBChart4 for n = 0 .. 3.
    QChartView* chart(int n) const { return fCharts[n]; }
    QAction* acSave() const { return fAcSave; }
    QAction* acClear() const { return fAcClear; }
    QAction* acCLose() const { return fAcCLose; }

private:
    void cmbRangeChange();
    void ActionList1Update();
    void acSaveExecute();
    void acClearExecute();
    void acCLoseExecute();
    void fillChart(int n, const TStatsResult& result);
    // Sets chart n's bar labels, folded to the width each bar has.
    void layOutLabels(int n);
    void setDates(plat::DateValue from, plat::DateValue to);
    // Runs a handler with every exception shown, never passed to Qt.
    void guarded(const std::function<void()>& handler);

    TDMStats& fStore;
    TAsk fAsk;
    QToolBar* fToolBar1 = nullptr;
    QAction* fAcSave = nullptr;
    QAction* fAcClear = nullptr;
    QAction* fAcCLose = nullptr;
    QComboBox* fCmbRange = nullptr;
    QDateEdit* fDateFrom = nullptr;
    QDateEdit* fDateTo = nullptr;
    QLabel* fLblRange = nullptr;
    QLabel* fLblFrom = nullptr;
    QLabel* fLblTo = nullptr;
    QLabel* fLblScansTot = nullptr;
    QPushButton* fButton2 = nullptr;
    QChartView* fCharts[4] = {};
    QStackedBarSeries* fSeries[4] = {};
    QBarCategoryAxis* fCategoryAxes[4] = {};
    QValueAxis* fValueAxes[4] = {};
    QStringList fLabels[4];  // the bars' display texts
};

}  // namespace velmora
