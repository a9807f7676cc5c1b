#include "app/ui/uFrmSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <functional>

#include "app/clients/uQuorvixHandler.h"
#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/settings/uProgSettings.h"
#include "app/settings/uVerInfo.h"
#include "app/station/slot_guard.h"
#include "app/ui/dialog_support.h"
#include "platform/app_folders.h"

namespace velmora {

namespace {

const QString kSection = QStringLiteral("FrmSettings");
constexpr int kIconSize = 48;

using TRowPainter = std::function<void(QPainter&, int row, const QRect&, bool selected)>;

// Rows of the scanner list are painted by the dialog.
class TScannerRowDelegate : public QStyledItemDelegate {
public:
    TScannerRowDelegate(TRowPainter paint, QObject* parent)
        : QStyledItemDelegate(parent), fPaint(std::move(paint))
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        fPaint(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), TFrmSettings::kScannerRowHeight);
    }

private:
    TRowPainter fPaint;
};

// The closed list shows its current row the way the open list does.
class TScannerCombo : public QComboBox {
public:
    TScannerCombo(TRowPainter paint, QWidget* parent) : QComboBox(parent), fPaint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        if (currentIndex() < 0) return;
        const QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        painter.save();
        painter.setClipRect(field);
        fPaint(painter, currentIndex(), QRect(field.left(), field.top(), field.width(), field.height()),
               false);
        painter.restore();
    }

private:
    TRowPainter fPaint;
};

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QCheckBox* checkBoxNamed(const char* name, const char* caption, QWidget* parent)
{
    return named(new QCheckBox(QString::fromUtf8(caption), parent), name);
}

QLabel* labelNamed(const char* name, const char* caption, QWidget* parent)
{
    return named(new QLabel(QString::fromUtf8(caption), parent), name);
}

QSpinBox* numberBox(const char* name, int maximum, QWidget* parent)
{
    auto* box = named(new QSpinBox(parent), name);
    box->setRange(1, maximum);
    box->setFixedWidth(64);
    return box;
}

}  // namespace

TFrmSettings::TFrmSettings(TScannerDeviceEngineHandler* scanners, TProgSettings& settings, QWidget* parent)
    : QDialog(parent), fScanners(scanners), fSettings(settings)
{
    setObjectName(QStringLiteral("FrmSettings"));
    setWindowTitle(QStringLiteral("Instellingen"));
    setFont(UiFont(12));
    setFixedSize(658, 559);

    fLblDevice = labelNamed("lblDevice", "Scanner Apparaat:", this);
    const TRowPainter rowPainter = [this](QPainter& p, int row, const QRect& r, bool selected) {
        cmbScannersDrawItem(p, row, r, selected);
    };
    fCmbScanners = named(new TScannerCombo(rowPainter, this), "cmbScanners");
    fCmbScanners->setItemDelegate(new TScannerRowDelegate(rowPainter, fCmbScanners));
    fCmbScanners->setFixedHeight(kScannerRowHeight + 6);
    auto* bevel1 = named(new QFrame(this), "Bevel1");
    bevel1->setFrameShape(QFrame::HLine);
    bevel1->setFrameShadow(QFrame::Sunken);

    fPageControl1 = named(new QTabWidget(this), "PageControl1");
    auto* tabGeneral = named(new QWidget, "tabGeneral");
    auto* tabOutput = named(new QWidget, "tabOutput");
    auto* tabStats = named(new QWidget, "tabStats");
    fPageControl1->addTab(tabGeneral, QStringLiteral("Algemeen"));
    fPageControl1->addTab(tabOutput, QStringLiteral("Uitvoer"));
    fPageControl1->addTab(tabStats, QStringLiteral("Statistieken"));

    // General: the checks, the display, start-up and the language.
    auto* gbChecks = named(new QGroupBox(QStringLiteral(" Controles "), tabGeneral), "gbChecks");
    auto* lblBottomBorder = labelNamed("lblBottomBorder", "Ondergrens", gbChecks);
    fNbBottom = numberBox("nbBottom", 125, gbChecks);
    auto* lblBBYear = labelNamed("lblBBYear", "Jaar", gbChecks);
    auto* lblTopBorder = labelNamed("lblTopBorder", "Bovengrens", gbChecks);
    fNbTop = numberBox("nbTop", 125, gbChecks);
    auto* lblTBYear = labelNamed("lblTBYear", "Jaar", gbChecks);
    fChkCOmpareMrz = checkBoxNamed("chkCOmpareMrz", "Vergelijk MRZ op document met Chip", gbChecks);
    fChkCOmpareMrz->setVisible(false);  // kept in the record, not editable
    auto* checks = new QGridLayout(gbChecks);
    checks->addWidget(lblBottomBorder, 0, 0);
    checks->addWidget(fNbBottom, 0, 1);
    checks->addWidget(lblBBYear, 0, 2);
    checks->addWidget(lblTopBorder, 1, 0);
    checks->addWidget(fNbTop, 1, 1);
    checks->addWidget(lblTBYear, 1, 2);
    checks->addWidget(fChkCOmpareMrz, 2, 0, 1, 3);
    checks->setColumnStretch(3, 1);

    auto* gbDisplay = named(new QGroupBox(QStringLiteral(" Weergave "), tabGeneral), "gbDisplay");
    fChkShowPhoto = checkBoxNamed("chkShowPhoto", "Toon foto van Chip", gbDisplay);
    fChkHideAge = checkBoxNamed("chkHideAge", "Verberg leeftijd", gbDisplay);
    fChkShowGender = checkBoxNamed("chkShowGender", "Toon geslacht", gbDisplay);
    fChkToFront = checkBoxNamed("chkToFront", "Direct naar voorgrond", gbDisplay);
    fChkHideAuto = checkBoxNamed("chkHideAuto", "Automatische verbergen", gbDisplay);
    fLblAfter = labelNamed("lblAfter", "Na", gbDisplay);
    fNbHideDelay = numberBox("nbHideDelay", 60, gbDisplay);
    fLblSeconds = labelNamed("lblSeconds", "Seconden", gbDisplay);
    auto* display = new QGridLayout(gbDisplay);
    display->addWidget(fChkShowPhoto, 0, 0, 1, 4);
    display->addWidget(fChkHideAge, 1, 0, 1, 4);
    display->addWidget(fChkShowGender, 2, 0, 1, 4);
    display->addWidget(fChkToFront, 3, 0, 1, 4);
    display->addWidget(fChkHideAuto, 4, 0, 1, 4);
    display->addWidget(fLblAfter, 5, 0);
    display->addWidget(fNbHideDelay, 5, 1);
    display->addWidget(fLblSeconds, 5, 2);
    display->setColumnStretch(3, 1);

    fChkStartWithWindows = checkBoxNamed("chkStartWithWindows", "Opstarten bij windows herstart", tabGeneral);
    auto* lblLanguage = labelNamed("lblLanguage", "Taal", tabGeneral);
    fCmbLanguage = named(new QComboBox(tabGeneral), "cmbLanguage");
    fCmbLanguage->setEditable(false);
    fCmbLanguage->setMinimumWidth(200);
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(lblLanguage);
    languageRow->addWidget(fCmbLanguage);
    languageRow->addStretch(1);
    auto* general = new QVBoxLayout(tabGeneral);
    auto* groups = new QHBoxLayout;
    groups->addWidget(gbChecks, 1);
    groups->addWidget(gbDisplay, 1);
    general->addLayout(groups);
    general->addWidget(fChkStartWithWindows);
    general->addLayout(languageRow);
    general->addStretch(1);

    fChkOutput = checkBoxNamed("chkOutput", "Uitvoer gebruiken", tabOutput);
    auto* lblOutputUrl = labelNamed("lblOutputUrl", "Url", tabOutput);
    fEdOutputUrl = named(new QLineEdit(tabOutput), "edOutputUrl");
    auto* output = new QGridLayout(tabOutput);
    output->addWidget(fChkOutput, 0, 0, 1, 2);
    output->addWidget(lblOutputUrl, 1, 0);
    output->addWidget(fEdOutputUrl, 1, 1);
    output->setRowStretch(2, 1);

    fChkKeepStats = checkBoxNamed("chkKeepStats", "Statistieken bijhouden", tabStats);
    auto* stats = new QVBoxLayout(tabStats);
    stats->addWidget(fChkKeepStats);
    stats->addStretch(1);

    fLabel6 = named(new QLabel(this), "Label6");
    fLabel6->setFont(UiFont(11));
    fBtnOK = named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
    fBtnOK->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(fLabel6, 0, Qt::AlignBottom);
    bottom->addStretch(1);
    bottom->addWidget(fBtnOK);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(fLblDevice);
    outer->addWidget(fCmbScanners);
    outer->addWidget(bevel1);
    outer->addWidget(fPageControl1, 1);
    outer->addLayout(bottom);

    connect(fChkHideAuto, &QCheckBox::toggled, this, [this] { chkHideAutoClick(); });
    connect(fBtnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

    // FormCreate.
    TBrelmMultiLanguageProvider* lang = LangProvider();
    if (lang) {
        for (int i = 0; i < lang->LangCount(); ++i) {
            QString code, display, file;
            if (lang->LanguageInfo(i, code, display, file)) fCmbLanguage->addItem(display, code);
        }
    }
    const TFileVersionWords v = GetFileVersionWords(plat::executablePath());
    fLabel6->setText(QStringLiteral("v%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]));
    if (!guardSlot("settings scanner list", [this] { updatelist(); })) {
        // A scanner driver that fails leaves the list empty.
        fCmbScanners->clear();
    }
    OptsToDiag();
    if (lang) {
        QObject* const order[] = {
            tabGeneral,    tabOutput,   tabStats,     fLblDevice,     lblBottomBorder,      lblBBYear,
            lblTopBorder,  lblTBYear,   lblLanguage,  fLblAfter,      fLblSeconds,          fChkCOmpareMrz,
            fChkShowPhoto, fChkHideAge, fChkToFront,  fChkHideAuto,   fChkStartWithWindows, gbChecks,
            gbDisplay,     fChkOutput,  lblOutputUrl, fChkShowGender, fChkKeepStats};
        for (QObject* c : order) lang->LoadComponentInfo(c, kSection);
    }

    if (!parent)
        if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TFrmSettings::~TFrmSettings() = default;

void TFrmSettings::storeEnumerated(std::vector<TScannerDeviceInfo>& list, int32_t idx, int32_t count,
                                   const TScannerDeviceInfo& info)
{
    if (count <= 0 || count > kMaxUnits || idx < 0 || idx >= count) return;
    if (static_cast<int32_t>(list.size()) != count) {
        TScannerDeviceInfo none{};
        none.idx = -1;
        none.subtype = -1;  // nothing reported here: never listed
        list.resize(static_cast<size_t>(count), none);
    }
    list[static_cast<size_t>(idx)] = info;
}

void TFrmSettings::updatelist()
{
    fDevList.clear();
    fCmbScanners->clear();
    if (!fScanners) return;
    fScanners->getUnits(
        [this](TScannerDeviceEngineHandler*, int32_t idx, int32_t count, const TScannerDeviceInfo& info) {
            storeEnumerated(fDevList, idx, count, info);
        });
    for (size_t i = 0; i < fDevList.size(); ++i)
        if (fDevList[i].subtype == 0) fCmbScanners->addItem(QString::fromUtf8(fDevList[i].name()), int(i));
}

int32_t TFrmSettings::unitIndexOfRow(int row) const
{
    if (row < 0 || row >= fCmbScanners->count()) return -1;
    const int pos = fCmbScanners->itemData(row).toInt();
    if (pos < 0 || pos >= static_cast<int>(fDevList.size())) return -1;
    return fDevList[static_cast<size_t>(pos)].idx;
}

void TFrmSettings::cmbScannersDrawItem(QPainter& p, int row, const QRect& rect, bool selected) const
{
    if (row < 0 || row >= fCmbScanners->count()) return;
    const int pos = fCmbScanners->itemData(row).toInt();
    if (pos < 0 || pos >= static_cast<int>(fDevList.size())) return;
    const TScannerDeviceInfo& unit = fDevList[static_cast<size_t>(pos)];
    const QPalette& pal = fCmbScanners->palette();

    QFont normal = fCmbScanners->font();
    QFont large = normal;
    if (large.pointSizeF() > 0)
        large.setPointSizeF(large.pointSizeF() + 2);
    else
        large.setPixelSize(large.pixelSize() + 3);  // 2 points at 96 dpi
    QBrush background = selected ? pal.brush(QPalette::Highlight) : pal.brush(QPalette::Base);
    if (unit.inUse) background = QColor(0xC0, 0xC0, 0xC0);  // silver
    p.fillRect(rect, background);

    const int h = QFontMetrics(large).height();
    // The desktop's grey text colour; Qt's disabled text would vanish on
    // silver.
    const QColor text = unit.inUse ? QColor(0x6D, 0x6D, 0x6D)
                        : selected ? pal.color(QPalette::HighlightedText)
                                   : pal.color(QPalette::Text);
    p.setPen(text);
    const int textWidth = std::max(0, rect.width() - 64);
    p.setFont(large);
    p.drawText(QRect(rect.left() + 64, rect.top() + 12, textWidth, h), Qt::AlignLeft | Qt::AlignTop,
               QString::fromUtf8(unit.name()));
    p.setFont(normal);
    const QFontMetrics fm(normal);
    p.drawText(QRect(rect.left() + 64, rect.top() + h + 16, textWidth, fm.height()),
               Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(unit.desc()));
    const QString info = QString::fromUtf8(unit.info());
    const int infoWidth = fm.horizontalAdvance(info);
    p.drawText(QRect(rect.right() + 1 - infoWidth - 16, rect.top() + (kScannerRowHeight - h) / 2 + 4,
                     infoWidth + 1, fm.height()),
               Qt::AlignLeft | Qt::AlignTop, info);

    // The unit's own index names its icon.
    if (fScanners) {
        QImage icon(kIconSize, kIconSize, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        if (fScanners->drawIcon(unit.idx, icon, icon.rect()))
            p.drawImage(QPoint(rect.left() + 8, rect.top() + (rect.height() - kIconSize) / 2), icon);
    }
}

void TFrmSettings::OptsToDiag()
{
    // The row of the stored name (letter case aside); none found: no row.
    // The record itself changes only on OK.
    fCmbScanners->setCurrentIndex(
        fCmbScanners->findText(QString::fromUtf8(fSettings.LastScannerName), Qt::MatchFixedString));
    fChkCOmpareMrz->setChecked(fSettings.CompareChip);
    fChkShowPhoto->setChecked(fSettings.GetPhoto);
    fNbBottom->setValue(fSettings.BottomBorder);
    fNbTop->setValue(fSettings.TopBorder);
    fChkHideAge->setChecked(fSettings.HideAge);
    fChkToFront->setChecked(fSettings.ToFront);
    fChkHideAuto->setChecked(fSettings.AutoHide);
    fNbHideDelay->setValue(fSettings.Hidedelay);
    fChkShowGender->setChecked(fSettings.ShowGender);
    fChkStartWithWindows->setChecked(IsAutoStart());
    // Codes compare with letter case; the last equal row wins.
    int language = -1;
    const QString code = QString::fromUtf8(fSettings.LangID);
    for (int i = 0; i < fCmbLanguage->count(); ++i)
        if (fCmbLanguage->itemData(i).toString() == code) language = i;
    fCmbLanguage->setCurrentIndex(language);
    fChkOutput->setChecked(fSettings.useOutput);
    fEdOutputUrl->setText(QString::fromUtf8(fSettings.outputUrl));
    fChkKeepStats->setChecked(fSettings.keepstats);
    chkHideAutoClick();
}

void TFrmSettings::DiagToOpts()
{
    const int row = fCmbScanners->currentIndex();
    const int32_t scannerId = unitIndexOfRow(row);
    const std::string scannerName = row >= 0 ? fCmbScanners->itemText(row).toStdString() : std::string();
    fChange.scannerChoice = scannerId != fSettings.LastScannerID || scannerName != fSettings.LastScannerName;
    fSettings.LastScannerID = scannerId;
    fSettings.LastScannerName = scannerName;
    SetAutoStart(fChkStartWithWindows->isChecked());
    fSettings.GetPhoto = fChkShowPhoto->isChecked();
    fSettings.CompareChip = fChkCOmpareMrz->isChecked();
    fSettings.HideAge = fChkHideAge->isChecked();
    fSettings.ToFront = fChkToFront->isChecked();
    fSettings.AutoHide = fChkHideAuto->isChecked();
    fSettings.Hidedelay = fNbHideDelay->value();
    fSettings.TopBorder = fNbTop->value();
    fSettings.BottomBorder = fNbBottom->value();
    fSettings.ShowGender = fChkShowGender->isChecked();
    const int language = fCmbLanguage->currentIndex();
    const QString code = language >= 0 ? fCmbLanguage->itemData(language).toString() : QString();
    fSettings.LangID = code.toStdString();
    if (TBrelmMultiLanguageProvider* lang = LangProvider()) lang->SetLangFromCode(code);
    fSettings.useOutput = fChkOutput->isChecked();
    fSettings.outputUrl = fEdOutputUrl->text().toStdString();
    fSettings.keepstats = fChkKeepStats->isChecked();
}

void TFrmSettings::btnOKClick()
{
    // What was taken over stays; the dialog still ends with OK.
    guardSlot("settings OK", [this] { DiagToOpts(); });
    done(1);
}

void TFrmSettings::chkHideAutoClick()
{
    const bool on = fChkHideAuto->isChecked();
    fLblAfter->setEnabled(on);
    fNbHideDelay->setEnabled(on);
    fLblSeconds->setEnabled(on);
}

QCheckBox* TFrmSettings::checkBox(const char* name) const
{
    return findChild<QCheckBox*>(QString::fromLatin1(name));
}

}  // namespace velmora
