#include "app/ui/uFrmStats.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedBarSeries>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <exception>
#include <stdexcept>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/station/slot_guard.h"
#include "app/stats/uDMStats.h"
#include "app/ui/dialog_support.h"

// Resources of a static library are registered by name from outside any
// namespace.
static void initStatsWindowResources()
{
    Q_INIT_RESOURCE(frm_stats);
}

namespace velmora {

namespace {

const QString kSection = QStringLiteral("FrmStats");
constexpr double kWeek = 7.0;    // 168 hours in days
constexpr double kMonth = 30.0;  // 720 hours in days

QDate toQDate(plat::DateValue value)
{
    const plat::DateParts p = plat::decodeDateTime(value);
    return QDate(p.year, p.month, p.day);
}

plat::DateValue fromQDate(const QDate& date)
{
    return date.isValid() ? plat::encodeDate(date.year(), date.month(), date.day()).value_or(0) : 0;
}

}  // namespace

TStatsPeriod StatsPeriodFor(int item, plat::DateValue now, plat::DateValue from, plat::DateValue to)
{
    switch (item) {
        case 0:
            return {now - kWeek, now};
        case 1:
            return {now - kMonth, now};
        case 2:
            return {from, to};
        default:
            return {0, 0};
    }
}

TStatsAxisScale StatsAxisScale(int64_t highest)
{
    // About five intervals; a step of 1 at least, since counts are whole.
    const int64_t wanted = std::max<int64_t>(1, (highest + 4) / 5);
    int64_t step = 1;
    for (int64_t decade = 1;; decade *= 10) {
        if (wanted <= decade) {
            step = decade;
            break;
        }
        if (wanted <= 2 * decade) {
            step = 2 * decade;
            break;
        }
        if (wanted <= 5 * decade) {
            step = 5 * decade;
            break;
        }
    }
    const int64_t steps = std::max<int64_t>(1, (highest + step - 1) / step);
    return {steps * step, step};
}

const std::vector<uint32_t>& StatsBarPalette()
{
    static const std::vector<uint32_t> palette = {0xFFE2543E, 0xFF3B8FD9, 0xFFF2B134, 0xFF4CAF50, 0xFF8E5CC4,
                                                  0xFF1FB5AC, 0xFFE07BB0, 0xFF7D6B5D, 0xFFA6C43A, 0xFF5566A8};
    return palette;
}

QString StatsBarLabel(const QString& text, qreal width, const QFont& font)
{
    constexpr QChar kSoftHyphen(0x00AD);
    // Pieces of the text, each followed by the break that may end a line
    // after it (a blank or soft hyphen is not part of the piece).
    struct Piece {
        QString text;
        QChar after;
    };
    std::vector<Piece> pieces(1);
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != kSoftHyphen) pieces.back().text += c;
        if (c == QLatin1Char(' ') || c == kSoftHyphen || c == QLatin1Char('-') || c == QLatin1Char('/')) {
            pieces.back().after = c;
            pieces.push_back({});
        }
    }
    const QFontMetricsF metrics(font);
    QStringList lines;
    QString line;
    QChar pending;  // the break after the last piece on the line
    for (const Piece& piece : pieces) {
        // Between two breaks (" / ", doubled blanks) only the later counts.
        if (piece.text.isEmpty()) {
            if (!line.isEmpty()) pending = piece.after;
            continue;
        }
        const bool blank = !line.isEmpty() && pending == QLatin1Char(' ');
        const QString joined = line + (blank ? QStringLiteral(" ") : QString()) + piece.text;
        if (!line.isEmpty() && metrics.horizontalAdvance(joined) > width) {
            lines.append(pending == kSoftHyphen ? line + QLatin1Char('-') : line);
            line = piece.text;
        } else {
            line = joined;
        }
        pending = piece.after;
    }
    lines.append(line);
    for (QString& l : lines) l = l.toHtmlEscaped();
    if (lines.size() == 1) return lines.front();
    return QStringLiteral("<center>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</center>");
}

TFrmStats::TAsk TFrmStats::standardAsk()
{
    TAsk ask;
    ask.askFileName = [](QWidget* parent) {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("JSON File (*.json)"));
        dialog.setDefaultSuffix(QStringLiteral("json"));
        // Overwriting is confirmed (Qt's default); only existing folders
        // can be chosen.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().front();
    };
    ask.confirm = [](QWidget* parent, const QString& title, const QString& text) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    ask.showError = [](QWidget* parent, const QString& message) {
        QMessageBox::critical(parent, QCoreApplication::applicationName(), message);
    };
    return ask;
}

TFrmStats::TFrmStats(TDMStats& store, QWidget* parent, TAsk ask)
    : QDialog(parent), fStore(store), fAsk(std::move(ask))
{
    initStatsWindowResources();
    setObjectName(QStringLiteral("FrmStats"));
    setWindowTitle(QStringLiteral("Statistieken"));
    setFont(UiFont(12));
    setFixedSize(848, 669);

    fAcSave = new QAction(SvgIcon(QStringLiteral(":/velmora/stats/table_save.svg")),
                          QStringLiteral("Opslaan"), this);
    fAcSave->setObjectName(QStringLiteral("acSave"));
    fAcClear = new QAction(SvgIcon(QStringLiteral(":/velmora/stats/table_delete.svg")),
                           QStringLiteral("Reset"), this);
    fAcClear->setObjectName(QStringLiteral("acClear"));
    fAcCLose = new QAction(QStringLiteral("Close"), this);
    fAcCLose->setObjectName(QStringLiteral("acCLose"));
    connect(fAcSave, &QAction::triggered, this, [this] { guarded([this] { acSaveExecute(); }); });
    connect(fAcClear, &QAction::triggered, this, [this] { guarded([this] { acClearExecute(); }); });
    connect(fAcCLose, &QAction::triggered, this, [this] { guarded([this] { acCLoseExecute(); }); });

    fToolBar1 = new QToolBar(this);
    fToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    fToolBar1->setIconSize(QSize(16, 16));
    fToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fToolBar1->addAction(fAcSave);
    fToolBar1->addAction(fAcClear);
    fToolBar1->widgetForAction(fAcSave)->setObjectName(QStringLiteral("ToolButton1"));
    fToolBar1->widgetForAction(fAcClear)->setObjectName(QStringLiteral("ToolButton2"));

    fLblRange = new QLabel(QStringLiteral("Bereik"), this);
    fLblRange->setObjectName(QStringLiteral("lblRange"));
    fCmbRange = new QComboBox(this);
    fCmbRange->setObjectName(QStringLiteral("cmbRange"));
    fLblFrom = new QLabel(QStringLiteral("van"), this);
    fLblFrom->setObjectName(QStringLiteral("lblFrom"));
    fDateFrom = new QDateEdit(this);
    fDateFrom->setObjectName(QStringLiteral("dateFrom"));
    fLblTo = new QLabel(QStringLiteral("tot"), this);
    fLblTo->setObjectName(QStringLiteral("lblTo"));
    fDateTo = new QDateEdit(this);
    fDateTo->setObjectName(QStringLiteral("dateTo"));
    for (QDateEdit* edit : {fDateFrom, fDateTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
        edit->setMinimumWidth(120);
    }
    fLblScansTot = new QLabel(this);
    fLblScansTot->setObjectName(QStringLiteral("lblScansTot"));
    fLblScansTot->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fLblScansTot->setFont(UiFont(16));

    static const char* const kTitles[4] = {"Geslacht", "Documenttype", "Status", "Leeftijd"};
    auto* grid = new QGridLayout;
    for (int n = 0; n < 4; ++n) {
        auto* chart = new QChart;
        chart->setTitle(QString::fromLatin1(kTitles[n]));
        chart->legend()->hide();
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->setBackgroundRoundness(0);
        chart->setDropShadowEnabled(false);
        fCharts[n] = new QChartView(chart, this);
        fCharts[n]->setObjectName(QStringLiteral("DBChart%1").arg(n + 1));
        fCharts[n]->setFixedSize(400, 250);
        fCharts[n]->setRenderHint(QPainter::Antialiasing);
        fCharts[n]->setFrameShape(QFrame::NoFrame);
        fSeries[n] = new QStackedBarSeries;
        fSeries[n]->setBarWidth(0.6);
        fCategoryAxes[n] = new QBarCategoryAxis;
        fCategoryAxes[n]->setLabelsFont(UiFont(10));
        // The chart would cut a label at about half its bar's width; the
        // labels are folded to the whole width instead (layOutLabels).
        fCategoryAxes[n]->setTruncateLabels(false);
        fValueAxes[n] = new QValueAxis;
        fValueAxes[n]->setLabelFormat(QStringLiteral("%d"));
        fValueAxes[n]->setLabelsFont(UiFont(10));
        fValueAxes[n]->setTickType(QValueAxis::TicksDynamic);
        fValueAxes[n]->setTickAnchor(0);
        chart->addSeries(fSeries[n]);
        chart->addAxis(fCategoryAxes[n], Qt::AlignBottom);
        chart->addAxis(fValueAxes[n], Qt::AlignLeft);
        fSeries[n]->attachAxis(fCategoryAxes[n]);
        fSeries[n]->attachAxis(fValueAxes[n]);
        grid->addWidget(fCharts[n], n / 2, n % 2);
        fillChart(n, TStatsResult{});
        // The plot's width is known once the chart is laid out; it changes
        // only when the value axis's labels do.
        connect(chart, &QChart::plotAreaChanged, this, [this, n] { layOutLabels(n); });
    }

    fButton2 = new QPushButton(this);
    fButton2->setObjectName(QStringLiteral("Button2"));
    LinkControlToAction(fButton2, fAcCLose);
    connect(fButton2, &QPushButton::clicked, fAcCLose, &QAction::trigger);

    // Each label close to its field, the three pairs apart.
    auto* rangeRow = new QHBoxLayout;
    rangeRow->setSpacing(6);
    rangeRow->addWidget(fLblRange);
    rangeRow->addWidget(fCmbRange);
    rangeRow->addSpacing(18);
    rangeRow->addWidget(fLblFrom);
    rangeRow->addWidget(fDateFrom);
    rangeRow->addSpacing(18);
    rangeRow->addWidget(fLblTo);
    rangeRow->addWidget(fDateTo);
    rangeRow->addStretch(1);
    rangeRow->addWidget(fLblScansTot);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(fButton2);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    body->addLayout(rangeRow);
    body->addLayout(grid, 1);
    body->addLayout(buttonRow);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(fToolBar1);
    outer->addLayout(body, 1);

    // FormCreate: texts first (the range items are looked up one by one),
    // then the first range and its counts.
    static const char* const kRangeItems[3] = {"Laatste 7 dagen", "Laatste 30 dagen", "Aangepast"};
    if (TBrelmMultiLanguageProvider* lang = LangProvider()) {
        lang->LoadComponentInfo(this, kSection);
        lang->LoadActions({fAcSave, fAcClear, fAcCLose}, kSection);
        for (QObject* c : std::initializer_list<QObject*>{fLblRange, fLblFrom, fLblTo})
            lang->LoadComponentInfo(c, kSection);
    }
    for (int n = 0; n < 3; ++n)
        fCmbRange->addItem(
            GetLangText(QStringLiteral("rangeitem_%1").arg(n), kSection, QString::fromUtf8(kRangeItems[n])));
    fButton2->setText(fAcCLose->text());
    const plat::DateValue now = plat::now();
    setDates(now - kWeek, now);
    fCmbRange->setCurrentIndex(0);
    guarded([this] {
        ActionList1Update();
        doRefresh();
    });

    // Connected last, so filling the controls above counts nothing twice.
    connect(fCmbRange, &QComboBox::currentIndexChanged, this,
            [this] { guarded([this] { cmbRangeChange(); }); });
    connect(fDateFrom, &QDateEdit::dateChanged, this, [this] { guarded([this] { cmbRangeChange(); }); });
    connect(fDateTo, &QDateEdit::dateChanged, this, [this] { guarded([this] { cmbRangeChange(); }); });

    if (!parent)
        if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TFrmStats::~TFrmStats() = default;

void TFrmStats::guarded(const std::function<void()>& handler)
{
    guardSlot("statistics window", handler, [this](const std::exception* e) {
        if (fAsk.showError)
            fAsk.showError(this, e ? QString::fromUtf8(e->what()) : QStringLiteral("Unknown error"));
    });
}

void TFrmStats::setDates(plat::DateValue from, plat::DateValue to)
{
    // Filled in code: no change handler runs for it.
    const QSignalBlocker blockFrom(fDateFrom);
    const QSignalBlocker blockTo(fDateTo);
    fDateFrom->setDate(toQDate(from));
    fDateTo->setDate(toQDate(to));
}

void TFrmStats::cmbRangeChange()
{
    const int item = fCmbRange->currentIndex();
    if (item == 0 || item == 1) {
        const TStatsPeriod p = StatsPeriodFor(item, plat::now(), 0, 0);
        setDates(p.from, p.to);
    }
    ActionList1Update();
    doRefresh();
}

void TFrmStats::ActionList1Update()
{
    const bool custom = fCmbRange->currentIndex() == 2;
    fDateFrom->setEnabled(custom);
    fDateTo->setEnabled(custom);
}

void TFrmStats::doRefresh()
{
    const TStatsPeriod p = StatsPeriodFor(fCmbRange->currentIndex(), plat::now(),
                                          fromQDate(fDateFrom->date()), fromQDate(fDateTo->date()));
    // A failure closes every result set and reaches the error display
    // through the store's onError; the charts then show nothing.
    fStore.refreshStats(p.from, p.to);
    fillChart(0, fStore.genderStats());
    fillChart(1, fStore.doctypeStats());
    fillChart(2, fStore.stateStats());
    fillChart(3, fStore.ageStats());
    fLblScansTot->setText(QString::number(fStore.total()) + QStringLiteral(" Scans"));
}

void TFrmStats::fillChart(int n, const TStatsResult& result)
{
    // The series and axes stay; only the bars and their texts are replaced,
    // so the chart lays itself out once per fill.
    QStackedBarSeries* series = fSeries[n];
    series->clear();
    QList<QBarSet*> sets;
    fLabels[n].clear();
    int64_t highest = 0;
    const qsizetype rows = result.active ? static_cast<qsizetype>(result.rows.size()) : 0;
    const std::vector<uint32_t>& palette = StatsBarPalette();
    for (qsizetype i = 0; i < rows; ++i) {
        // One bar set per row, holding its count at its own category only,
        // so each bar takes its own colour.
        const TStatsCount& row = result.rows[static_cast<size_t>(i)];
        const QString label = QString::fromUtf8(row.lang);
        auto* set = new QBarSet(label);
        QList<qreal> values(rows, 0.0);
        values[i] = static_cast<qreal>(row.cnt);
        set->append(values);
        const QColor colour = QColor::fromRgba(palette[static_cast<size_t>(i) % palette.size()]);
        set->setColor(colour);
        set->setBorderColor(colour.darker(130));
        sets.append(set);
        fLabels[n].append(label);
        highest = std::max(highest, row.cnt);
    }
    layOutLabels(n);
    const TStatsAxisScale scale = StatsAxisScale(highest);
    fValueAxes[n]->setRange(0, static_cast<qreal>(scale.max));
    fValueAxes[n]->setTickInterval(static_cast<qreal>(scale.step));
    if (!sets.isEmpty()) series->append(sets);
}

void TFrmStats::layOutLabels(int n)
{
    const QStringList& labels = fLabels[n];
    // A little space between neighbouring labels; before the first layout
    // the labels stay on one line.
    const qreal plotWidth = fCharts[n]->chart()->plotArea().width();
    const qreal width = labels.isEmpty() || plotWidth <= 0 ? 1e9 : plotWidth / labels.size() - 4;
    QStringList categories;
    for (const QString& label : labels) {
        QString category = StatsBarLabel(label, width, fCategoryAxes[n]->labelsFont());
        // Two rows may show the same text; the axis needs distinct names.
        while (categories.contains(category)) category += QChar(0x200B);
        categories.append(category);
    }
    // Setting the same names again would lay the chart out for nothing.
    if (categories != fCategoryAxes[n]->categories()) fCategoryAxes[n]->setCategories(categories);
}

void TFrmStats::acSaveExecute()
{
    const QString fileName = fAsk.askFileName ? fAsk.askFileName(this) : QString();
    if (fileName.isEmpty()) return;
    // Lines of text, each ending in CR LF; the document is ASCII.
    QByteArray json = QByteArray::fromStdString(fStore.statsJSON());
    if (json.endsWith('\n')) json.chop(1);
    QByteArray text;
    for (const QByteArray& line : json.split('\n')) {
        text += line;
        text += "\r\n";
    }
    // Written beside the target and renamed over it, so a failed write
    // never leaves a damaged or half-written file in place of the old one.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error("Cannot create file \"" + fileName.toStdString() + "\". " +
                                 file.errorString().toStdString());
}

void TFrmStats::acClearExecute()
{
    // These two texts are not translated.
    const bool yes =
        fAsk.confirm &&
        fAsk.confirm(this, QStringLiteral("Statistieken verwijderen"),
                     QStringLiteral("Weet u zeker dat u alle statistische gegevens permanent wilt "
                                    "verwijderen?"));
    if (!yes) return;
    fStore.clearStats();
    doRefresh();
}

void TFrmStats::acCLoseExecute()
{
    close();
}

}  // namespace velmora
