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
#include "app/ui/dialog_support.h"
#include "app/ui/slot_guard.h"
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
        : QStyledItemDelegate(parent), paint_(std::move(paint))
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        paint_(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), TFrmSettings::kScannerRowHeight);
    }

private:
    TRowPainter paint_;
};

// The closed list shows its current row the way the open list does.
class TScannerCombo : public QComboBox {
public:
    TScannerCombo(TRowPainter paint, QWidget* parent) : QComboBox(parent), paint_(std::move(paint)) {}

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
        paint_(painter, currentIndex(), QRect(field.left(), field.top(), field.width(), field.height()),
               false);
        painter.restore();
    }

private:
    TRowPainter paint_;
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
    : QDialog(parent), scanners_(scanners), settings_(settings)
{
    setObjectName(QStringLiteral("FrmSettings"));
    setWindowTitle(QStringLiteral("Instellingen"));
    setFont(UiFont(12));
    setFixedSize(658, 559);

    lblDevice_ = labelNamed("lblDevice", "Scanner Apparaat:", this);
    const TRowPainter rowPainter = [this](QPainter& p, int row, const QRect& r, bool selected) {
        cmbScannersDrawItem(p, row, r, selected);
    };
    cmbScanners_ = named(new TScannerCombo(rowPainter, this), "cmbScanners");
    cmbScanners_->setItemDelegate(new TScannerRowDelegate(rowPainter, cmbScanners_));
    cmbScanners_->setFixedHeight(kScannerRowHeight + 6);
    auto* bevel1 = named(new QFrame(this), "Bevel1");
    bevel1->setFrameShape(QFrame::HLine);
    bevel1->setFrameShadow(QFrame::Sunken);

    pageControl1_ = named(new QTabWidget(this), "PageControl1");
    auto* tabGeneral = named(new QWidget, "tabGeneral");
    auto* tabOutput = named(new QWidget, "tabOutput");
    auto* tabStats = named(new QWidget, "tabStats");
    pageControl1_->addTab(tabGeneral, QStringLiteral("Algemeen"));
    pageControl1_->addTab(tabOutput, QStringLiteral("Uitvoer"));
    pageControl1_->addTab(tabStats, QStringLiteral("Statistieken"));

    // General: the checks, the display, start-up and the language.
    auto* gbChecks = named(new QGroupBox(QStringLiteral(" Controles "), tabGeneral), "gbChecks");
    auto* lblBottomBorder = labelNamed("lblBottomBorder", "Ondergrens", gbChecks);
    nbBottom_ = numberBox("nbBottom", 125, gbChecks);
    auto* lblBBYear = labelNamed("lblBBYear", "Jaar", gbChecks);
    auto* lblTopBorder = labelNamed("lblTopBorder", "Bovengrens", gbChecks);
    nbTop_ = numberBox("nbTop", 125, gbChecks);
    auto* lblTBYear = labelNamed("lblTBYear", "Jaar", gbChecks);
    chkCOmpareMrz_ = checkBoxNamed("chkCOmpareMrz", "Vergelijk MRZ op document met Chip", gbChecks);
    chkCOmpareMrz_->setVisible(false);  // kept in the record, not editable
    auto* checks = new QGridLayout(gbChecks);
    checks->addWidget(lblBottomBorder, 0, 0);
    checks->addWidget(nbBottom_, 0, 1);
    checks->addWidget(lblBBYear, 0, 2);
    checks->addWidget(lblTopBorder, 1, 0);
    checks->addWidget(nbTop_, 1, 1);
    checks->addWidget(lblTBYear, 1, 2);
    checks->addWidget(chkCOmpareMrz_, 2, 0, 1, 3);
    checks->setColumnStretch(3, 1);

    auto* gbDisplay = named(new QGroupBox(QStringLiteral(" Weergave "), tabGeneral), "gbDisplay");
    chkShowPhoto_ = checkBoxNamed("chkShowPhoto", "Toon foto van Chip", gbDisplay);
    chkHideAge_ = checkBoxNamed("chkHideAge", "Verberg leeftijd", gbDisplay);
    chkShowGender_ = checkBoxNamed("chkShowGender", "Toon geslacht", gbDisplay);
    chkToFront_ = checkBoxNamed("chkToFront", "Direct naar voorgrond", gbDisplay);
    chkHideAuto_ = checkBoxNamed("chkHideAuto", "Automatische verbergen", gbDisplay);
    lblAfter_ = labelNamed("lblAfter", "Na", gbDisplay);
    nbHideDelay_ = numberBox("nbHideDelay", 60, gbDisplay);
    lblSeconds_ = labelNamed("lblSeconds", "Seconden", gbDisplay);
    auto* display = new QGridLayout(gbDisplay);
    display->addWidget(chkShowPhoto_, 0, 0, 1, 4);
    display->addWidget(chkHideAge_, 1, 0, 1, 4);
    display->addWidget(chkShowGender_, 2, 0, 1, 4);
    display->addWidget(chkToFront_, 3, 0, 1, 4);
    display->addWidget(chkHideAuto_, 4, 0, 1, 4);
    display->addWidget(lblAfter_, 5, 0);
    display->addWidget(nbHideDelay_, 5, 1);
    display->addWidget(lblSeconds_, 5, 2);
    display->setColumnStretch(3, 1);

    chkStartWithWindows_ = checkBoxNamed("chkStartWithWindows", "Opstarten bij windows herstart", tabGeneral);
    auto* lblLanguage = labelNamed("lblLanguage", "Taal", tabGeneral);
    cmbLanguage_ = named(new QComboBox(tabGeneral), "cmbLanguage");
    cmbLanguage_->setEditable(false);
    cmbLanguage_->setMinimumWidth(200);
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(lblLanguage);
    languageRow->addWidget(cmbLanguage_);
    languageRow->addStretch(1);
    auto* general = new QVBoxLayout(tabGeneral);
    auto* groups = new QHBoxLayout;
    groups->addWidget(gbChecks, 1);
    groups->addWidget(gbDisplay, 1);
    general->addLayout(groups);
    general->addWidget(chkStartWithWindows_);
    general->addLayout(languageRow);
    general->addStretch(1);

    chkOutput_ = checkBoxNamed("chkOutput", "Uitvoer gebruiken", tabOutput);
    auto* lblOutputUrl = labelNamed("lblOutputUrl", "Url", tabOutput);
    edOutputUrl_ = named(new QLineEdit(tabOutput), "edOutputUrl");
    auto* output = new QGridLayout(tabOutput);
    output->addWidget(chkOutput_, 0, 0, 1, 2);
    output->addWidget(lblOutputUrl, 1, 0);
    output->addWidget(edOutputUrl_, 1, 1);
    output->setRowStretch(2, 1);

    chkKeepStats_ = checkBoxNamed("chkKeepStats", "Statistieken bijhouden", tabStats);
    auto* stats = new QVBoxLayout(tabStats);
    stats->addWidget(chkKeepStats_);
    stats->addStretch(1);

    label6_ = named(new QLabel(this), "Label6");
    label6_->setFont(UiFont(11));
    btnOK_ = named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
    btnOK_->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label6_, 0, Qt::AlignBottom);
    bottom->addStretch(1);
    bottom->addWidget(btnOK_);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(lblDevice_);
    outer->addWidget(cmbScanners_);
    outer->addWidget(bevel1);
    outer->addWidget(pageControl1_, 1);
    outer->addLayout(bottom);

    connect(chkHideAuto_, &QCheckBox::toggled, this, [this] { chkHideAutoClick(); });
    connect(btnOK_, &QPushButton::clicked, this, [this] { btnOKClick(); });

    // FormCreate.
    TBrelmMultiLanguageProvider* lang = LangProvider();
    if (lang) {
        for (int i = 0; i < lang->LangCount(); ++i) {
            QString code, display, file;
            if (lang->LanguageInfo(i, code, display, file)) cmbLanguage_->addItem(display, code);
        }
    }
    const TFileVersionWords v = GetFileVersionWords(plat::executablePath());
    label6_->setText(QStringLiteral("v%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]));
    if (!guardSlot("settings scanner list", [this] { updatelist(); })) {
        // A scanner driver that fails leaves the list empty.
        cmbScanners_->clear();
    }
    OptsToDiag();
    if (lang) {
        QObject* const order[] = {
            tabGeneral,    tabOutput,   tabStats,     lblDevice_,     lblBottomBorder,      lblBBYear,
            lblTopBorder,  lblTBYear,   lblLanguage,  lblAfter_,      lblSeconds_,          chkCOmpareMrz_,
            chkShowPhoto_, chkHideAge_, chkToFront_,  chkHideAuto_,   chkStartWithWindows_, gbChecks,
            gbDisplay,     chkOutput_,  lblOutputUrl, chkShowGender_, chkKeepStats_};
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
    cmbScanners_->clear();
    if (!scanners_) return;
    scanners_->getUnits(
        [this](TScannerDeviceEngineHandler*, int32_t idx, int32_t count, const TScannerDeviceInfo& info) {
            storeEnumerated(fDevList, idx, count, info);
        });
    for (size_t i = 0; i < fDevList.size(); ++i)
        if (fDevList[i].subtype == 0) cmbScanners_->addItem(QString::fromUtf8(fDevList[i].name()), int(i));
}

int32_t TFrmSettings::unitIndexOfRow(int row) const
{
    if (row < 0 || row >= cmbScanners_->count()) return -1;
    const int pos = cmbScanners_->itemData(row).toInt();
    if (pos < 0 || pos >= static_cast<int>(fDevList.size())) return -1;
    return fDevList[static_cast<size_t>(pos)].idx;
}

void TFrmSettings::cmbScannersDrawItem(QPainter& p, int row, const QRect& rect, bool selected) const
{
    if (row < 0 || row >= cmbScanners_->count()) return;
    const int pos = cmbScanners_->itemData(row).toInt();
    if (pos < 0 || pos >= static_cast<int>(fDevList.size())) return;
    const TScannerDeviceInfo& unit = fDevList[static_cast<size_t>(pos)];
    const QPalette& pal = cmbScanners_->palette();

    QFont normal = cmbScanners_->font();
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
    if (scanners_) {
        QImage icon(kIconSize, kIconSize, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        if (scanners_->drawIcon(unit.idx, icon, icon.rect()))
            p.drawImage(QPoint(rect.left() + 8, rect.top() + (rect.height() - kIconSize) / 2), icon);
    }
}

void TFrmSettings::OptsToDiag()
{
    // The row of the stored name (letter case aside); none found: no row.
    // The record itself changes only on OK.
    cmbScanners_->setCurrentIndex(
        cmbScanners_->findText(QString::fromUtf8(settings_.LastScannerName), Qt::MatchFixedString));
    chkCOmpareMrz_->setChecked(settings_.CompareChip);
    chkShowPhoto_->setChecked(settings_.GetPhoto);
    nbBottom_->setValue(settings_.BottomBorder);
    nbTop_->setValue(settings_.TopBorder);
    chkHideAge_->setChecked(settings_.HideAge);
    chkToFront_->setChecked(settings_.ToFront);
    chkHideAuto_->setChecked(settings_.AutoHide);
    nbHideDelay_->setValue(settings_.Hidedelay);
    chkShowGender_->setChecked(settings_.ShowGender);
    chkStartWithWindows_->setChecked(IsAutoStart());
    // Codes compare with letter case; the last equal row wins.
    int language = -1;
    const QString code = QString::fromUtf8(settings_.LangID);
    for (int i = 0; i < cmbLanguage_->count(); ++i)
        if (cmbLanguage_->itemData(i).toString() == code) language = i;
    cmbLanguage_->setCurrentIndex(language);
    chkOutput_->setChecked(settings_.useOutput);
    edOutputUrl_->setText(QString::fromUtf8(settings_.outputUrl));
    chkKeepStats_->setChecked(settings_.keepstats);
    chkHideAutoClick();
}

void TFrmSettings::DiagToOpts()
{
    const int row = cmbScanners_->currentIndex();
    settings_.LastScannerID = unitIndexOfRow(row);
    settings_.LastScannerName = row >= 0 ? cmbScanners_->itemText(row).toStdString() : std::string();
    SetAutoStart(chkStartWithWindows_->isChecked());
    settings_.GetPhoto = chkShowPhoto_->isChecked();
    settings_.CompareChip = chkCOmpareMrz_->isChecked();
    settings_.HideAge = chkHideAge_->isChecked();
    settings_.ToFront = chkToFront_->isChecked();
    settings_.AutoHide = chkHideAuto_->isChecked();
    settings_.Hidedelay = nbHideDelay_->value();
    settings_.TopBorder = nbTop_->value();
    settings_.BottomBorder = nbBottom_->value();
    settings_.ShowGender = chkShowGender_->isChecked();
    const int language = cmbLanguage_->currentIndex();
    const QString code = language >= 0 ? cmbLanguage_->itemData(language).toString() : QString();
    settings_.LangID = code.toStdString();
    if (TBrelmMultiLanguageProvider* lang = LangProvider()) lang->SetLangFromCode(code);
    settings_.useOutput = chkOutput_->isChecked();
    settings_.outputUrl = edOutputUrl_->text().toStdString();
    settings_.keepstats = chkKeepStats_->isChecked();
}

void TFrmSettings::btnOKClick()
{
    // What was taken over stays; the dialog still ends with OK.
    guardSlot("settings OK", [this] { DiagToOpts(); });
    done(1);
}

void TFrmSettings::chkHideAutoClick()
{
    const bool on = chkHideAuto_->isChecked();
    lblAfter_->setEnabled(on);
    nbHideDelay_->setEnabled(on);
    lblSeconds_->setEnabled(on);
}

QCheckBox* TFrmSettings::checkBox(const char* name) const
{
    return findChild<QCheckBox*>(QString::fromLatin1(name));
}

}  // namespace velmora
