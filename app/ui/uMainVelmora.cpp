#include "app/ui/uMainVelmora.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/settings/uProgSettings.h"
#include "app/station/scan_station.h"
#include "app/station/slot_guard.h"
#include "app/ui/uBrelmCircularImage.h"
#include "app/ui/uBrelmFlatColorButton.h"
#include "app/ui/uBrelmOutlinedText.h"
#include "platform/clock.h"
#include "platform/console.h"

static void initMainWindowResources()
{
    Q_INIT_RESOURCE(main_window);
}

namespace velmora {

namespace {

const char* const kFormSection = "FrmMainVelmora";

void console(const std::string& line)
{
    plat::consoleLine(line);
}

QFont pixelFont(const QString& family, int pixels, bool bold = false, bool narrow = false)
{
    QFont f;
    // The designed faces are not on every system; the fall-back for the big
    // age digits is a narrow one, so two digits fit their box.
    f.setFamilies({family, narrow ? QStringLiteral("DejaVu Sans Condensed") : QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QPixmap renderSvg(const QString& resource, QSize size)
{
    QSvgRenderer renderer(resource);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    if (!renderer.isValid()) return pixmap;
    QSizeF natural = renderer.defaultSize();
    natural.scale(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target((size.width() - natural.width()) / 2.0, (size.height() - natural.height()) / 2.0,
                        natural.width(), natural.height());
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    return pixmap;
}

}  // namespace

// ---- The window ----

TFrmMainVelmora::TFrmMainVelmora(TScanStation& station, TMainVelmoraServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), fStation(station), fServices(std::move(services))
{
    initMainWindowResources();
    setObjectName(QString::fromLatin1(kFormSection));
    if (!fServices.quit) fServices.quit = [] { QCoreApplication::quit(); };
    if (!fServices.trayAvailable)
        fServices.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    buildActions();
    buildControls();
    FormCreate();
}

TFrmMainVelmora::~TFrmMainVelmora()
{
    // FormDestroy: nothing may call back into a window that is going (the
    // station, stopped before, unhooked the clients).
    if (auto* lang = fServices.lang ? fServices.lang : LangProvider()) lang->SetOnChange({});
}

TProgSettings& TFrmMainVelmora::settings() const
{
    return fStation.settings();
}

QString TFrmMainVelmora::langText(const QString& key, const QString& section, const QString& def) const
{
    if (fServices.lang) return fServices.lang->GetStringItem(section, key, def);
    return GetLangText(key, section, def);
}

QString TFrmMainVelmora::genderWord(const std::string& code) const
{
    const TGenderKey word = GenderKey(code);
    return langText(word.key, QStringLiteral("gender"), word.builtIn);
}

void TFrmMainVelmora::buildActions()
{
    fAcClose = new QAction(QStringLiteral("Sluiten"), this);
    fAcClose->setObjectName(QStringLiteral("acClose"));
    fAcSettings = new QAction(QStringLiteral("Instellingen..."), this);
    fAcSettings->setObjectName(QStringLiteral("acSettings"));
    fAcStats = new QAction(QStringLiteral("Statistics..."), this);
    fAcStats->setObjectName(QStringLiteral("acStats"));
    connect(fAcClose, &QAction::triggered, this,
            [this] { guardSlot("close", [this] { acCloseExecute(); }); });
    connect(fAcSettings, &QAction::triggered, this,
            [this] { guardSlot("settings", [this] { acSettingsExecute(); }); });
    connect(fAcStats, &QAction::triggered, this,
            [this] { guardSlot("statistics", [this] { acStatsExecute(); }); });

    fTrayPopup = new QMenu(this);
    fTrayPopup->setObjectName(QStringLiteral("TrayPopup"));
    fTrayPopup->addAction(fAcSettings);
    fTrayPopup->addAction(fAcStats);
    fTrayPopup->addSeparator();
    fTrayPopup->addAction(fAcClose);
}

void TFrmMainVelmora::buildControls()
{
    setFixedSize(804, 555);
    setAutoFillBackground(true);
    setFont(pixelFont(QStringLiteral("Segoe UI"), 12));
    setWindowTitle(QStringLiteral("Velmora"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top bar: drag handle, title, debug buttons, close button.
    fPanel1 = new QWidget(this);
    fPanel1->setObjectName(QStringLiteral("Panel1"));
    fPanel1->setFixedHeight(47);
    auto* top = new QHBoxLayout(fPanel1);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    fPanel3 = new QWidget(fPanel1);
    fPanel3->setObjectName(QStringLiteral("Panel3"));
    fPanel3->setFixedSize(48, 47);
    fLblTitle = new QLabel(QStringLiteral("Velmora"), fPanel1);
    fLblTitle->setObjectName(QStringLiteral("lblTitle"));
    fLblTitle->setAlignment(Qt::AlignCenter);
    fLblTitle->setFont(pixelFont(QStringLiteral("Bahnschrift"), 19));
    fButton1 = new QPushButton(QStringLiteral("Settings"), fPanel1);
    fButton2 = new QPushButton(QStringLiteral("State"), fPanel1);
    fButton3 = new QPushButton(QStringLiteral("Stats"), fPanel1);
    for (QPushButton* b : {fButton1, fButton2, fButton3}) b->setVisible(false);
    connect(fButton1, &QPushButton::clicked, fAcSettings, &QAction::trigger);
    connect(fButton3, &QPushButton::clicked, fAcStats, &QAction::trigger);
    connect(fButton2, &QPushButton::clicked, this, [this] { guardSlot("step", [this] { Button2Click(); }); });
    fBtnClose = new TBrelmFlatColorButton(fPanel1);
    fBtnClose->setObjectName(QStringLiteral("btnClose"));
    fBtnClose->SetCaption(QStringLiteral("X"));
    fBtnClose->setFixedSize(48, 47);
    fBtnClose->setFont(pixelFont(QStringLiteral("Bahnschrift"), 16, true));
    fBtnClose->SetBorderDraw(false);
    connect(fBtnClose, &QAbstractButton::clicked, this, [this] { close(); });
    top->addWidget(fPanel3);
    top->addWidget(fLblTitle, 1);
    top->addWidget(fButton1);
    top->addWidget(fButton2);
    top->addWidget(fButton3);
    top->addWidget(fBtnClose);
    fLblTitle->installEventFilter(this);
    fPanel3->installEventFilter(this);

    // Middle: the mascot left, photo, age and gender right.
    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("GridPanel1"));
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    gridLayout->setColumnStretch(0, 1);
    gridLayout->setColumnStretch(1, 1);
    fImMascotIcon = new QLabel(grid);
    fImMascotIcon->setObjectName(QStringLiteral("imMascotIcon"));
    fImMascotIcon->setFixedSize(327, 328);
    fImMascotIcon->setAlignment(Qt::AlignCenter);
    gridLayout->addWidget(fImMascotIcon, 0, 0, Qt::AlignCenter);
    fPanel4 = new QWidget(grid);
    fPanel4->setObjectName(QStringLiteral("Panel4"));
    gridLayout->addWidget(fPanel4, 0, 1);
    // Stacked photo < age < gender: the texts overlap the photo on purpose.
    fImgPhoto = new TBrelmCircularImage(fPanel4);
    fImgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    fImgPhoto->setGeometry(80, 16, 236, 225);
    fImgPhoto->SetFitType(TCircFitType::ftCover);
    fImgPhoto->SetEdgeRadius(210);
    fImgPhoto->SetFrameRadius(56);
    fLblAge = new TBrelmOutlinedText(fPanel4);
    fLblAge->setObjectName(QStringLiteral("lblAge"));
    fLblAge->setGeometry(32, 187, 337, 246);
    fLblAge->setFont(pixelFont(QStringLiteral("Segoe UI"), 280, true, true));
    fLblAge->SetStrokeWidth(11);
    fLblGender = new TBrelmOutlinedText(fPanel4);
    fLblGender->setObjectName(QStringLiteral("lblGender"));
    // Below the age digits with their outline, never over them.
    fLblGender->setGeometry(32, 366, 337, 41);
    fLblGender->setFont(pixelFont(QStringLiteral("Segoe UI"), 27, true));
    fLblGender->SetStrokeWidth(5);

    // Bottom bar: scanner, logo, clock.
    fPanel2 = new QWidget(this);
    fPanel2->setObjectName(QStringLiteral("Panel2"));
    fPanel2->setFixedHeight(47);
    auto* bottom = new QHBoxLayout(fPanel2);
    bottom->setContentsMargins(16, 0, 16, 0);
    fLblScanner = new QLabel(fPanel2);
    fLblScanner->setObjectName(QStringLiteral("lblScanner"));
    fLblTime = new QLabel(fPanel2);
    fLblTime->setObjectName(QStringLiteral("lblTime"));
    fLblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {fLblScanner, fLblTime}) {
        l->setFont(pixelFont(QStringLiteral("Bahnschrift"), 16));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(p);
    }
    fImgLogo = new QLabel(fPanel2);
    fImgLogo->setObjectName(QStringLiteral("imglogo"));
    fImgLogo->setFixedSize(218, 41);
    fImgLogo->setPixmap(renderSvg(QStringLiteral(":/velmora/logo.svg"), QSize(218, 41)));
    bottom->addWidget(fLblScanner, 1);
    bottom->addWidget(fImgLogo, 0, Qt::AlignCenter);
    bottom->addWidget(fLblTime, 1);

    root->addWidget(fPanel1);
    root->addWidget(grid, 1);
    root->addWidget(fPanel2);

    static const char* const mascots[] = {"mascot-waiting-min", "mascot-scan-min", "mascot-ok-min",
                                          "mascot-between-min", "mascot-stop-min", "mascot-error-min"};
    for (const char* name : mascots)
        fMascots.push_back(
            renderSvg(QStringLiteral(":/velmora/%1.svg").arg(QLatin1String(name)), QSize(327, 328)));
    fPlaceholder = renderSvg(QStringLiteral(":/velmora/photo-placeholder.svg"), QSize(256, 256)).toImage();

    // Rounded corners over the whole client area.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    setMask(QRegion(path.toFillPolygon().toPolygon()));

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    fClockTimer = new QTimer(this);
    fClockTimer->setObjectName(QStringLiteral("Timer1"));
    fClockTimer->setInterval(1000);
    connect(fClockTimer, &QTimer::timeout, this, [this] { guardSlot("clock", [this] { Timer1Timer(); }); });
    fClockTimer->start();

    fTrayIcon =
        new QSystemTrayIcon(QIcon(renderSvg(QStringLiteral(":/velmora/tray.svg"), QSize(64, 64))), this);
    fTrayIcon->setToolTip(QStringLiteral("Velmora"));
    fTrayIcon->setContextMenu(fTrayPopup);
    connect(fTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger) return;
        if (isVisible() && !isMinimized())
            hideToTray();
        else
            showFromTray();
    });
}

void TFrmMainVelmora::FormCreate()
{
    const bool debug = fServices.debuggerAttached;
    // The language is set before the window exists; the window shows it and
    // follows each switch.
    if (auto* lang = fServices.lang ? fServices.lang : LangProvider())
        lang->SetOnChange([this](TBrelmMultiLanguageProvider*, const QString& display, const QString&,
                                 const QString& file) { languageChanged(display, file); });
    showLanguage();
    if (debug)
        for (QPushButton* b : {fButton1, fButton2, fButton3}) b->setVisible(true);

    fTrayInUse = fServices.trayAvailable();
    if (fTrayInUse) {
        fTrayIcon->show();
        if (!debug)
            fTrayIcon->showMessage(langText(QStringLiteral("in-tray"), QStringLiteral("messages"),
                                            QStringLiteral("Velmora draait in uw tray")),
                                   QStringLiteral("Velmora value"), QSystemTrayIcon::Information, 5000);
    } else {
        // No notification area: the window itself carries the menu and
        // stays on screen, or nothing could reach the settings or "Sluiten".
        setContextMenuPolicy(Qt::ActionsContextMenu);
        addActions(fTrayPopup->actions());
    }

    fStateInfo = BuildStateTable(QApplication::palette().color(QPalette::Button));
    Timer1Timer();
    // The window first appears with a document; without a notification
    // area (or under a debugger) it is shown at once so it stays reachable.
    if (!fTrayInUse || debug) show();
}

// ---- The road's view ----

int TFrmMainVelmora::activeIndex() const
{
    const auto state = RoadStateFromId(fActiveState.id);
    return state ? static_cast<int>(*state) : -1;
}

void TFrmMainVelmora::refresh()
{
    ActionListUpdate();
}

void TFrmMainVelmora::showPlaceholder()
{
    fImgPhoto->SetPngImage(fPlaceholder);
}

void TFrmMainVelmora::showEmpty(TRoadState state)
{
    fShownGender.reset();
    showPlaceholder();
    fLblAge->SetCaption(state == TRoadState::Error ? QStringLiteral("X") : QStringLiteral("?"));
    fLblGender->SetCaption(QString());
}

void TFrmMainVelmora::showVerdict(const TRoadVerdict& verdict, const std::string& genderText)
{
    fShownGender = verdict.gender;
    fLblGender->SetCaption(QString::fromStdString(genderText));
    fLblAge->setVisible(!settings().HideAge);
    fLblAge->SetCaption(QString::fromStdString(verdict.age));
    // The placeholder until the photo comes.
    showPlaceholder();
}

void TFrmMainVelmora::showPhoto(TPhotoSource, const QImage& photo)
{
    // A photo that does not decode leaves the placeholder.
    if (!photo.isNull()) fImgPhoto->SetJpegImage(photo);
}

void TFrmMainVelmora::showState(TRoadState state)
{
    const auto it = fStateInfo.find(RoadStateId(state));
    if (it == fStateInfo.end()) return;
    fActiveState = it->second;
    const TStateInfo& st = fActiveState;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, st.col1);
    setPalette(pal);
    for (QLabel* l : {fLblTitle, fLblScanner, fLblTime}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, st.colText);
        l->setPalette(p);
    }
    fBtnClose->SetColor(st.col2);
    fBtnClose->SetFontColor(st.colText);
    fBtnClose->SetHoverColor(st.col1);
    fBtnClose->SetPopupColor(st.col1);
    fBtnClose->SetHoverTextColor(st.colText);
    fBtnClose->SetPopUpTextColor(st.colText);
    const int index = activeIndex();
    if (index >= 0 && index < static_cast<int>(fMascots.size())) fImMascotIcon->setPixmap(fMascots[index]);
    fImgPhoto->SetEdgeColor(st.colTextInv);
    for (TBrelmOutlinedText* t : {fLblAge, fLblGender}) {
        t->SetFontColor(st.colText);
        t->SetStrokeColor(st.colTextInv);
    }
}

void TFrmMainVelmora::bringForward()
{
    showFromTray();
}

void TFrmMainVelmora::sendBack()
{
    hideToTray();
}

std::string TFrmMainVelmora::genderText(const std::string& code)
{
    return genderWord(code).toStdString();
}

// ---- Look, menu and timers ----

void TFrmMainVelmora::ActionListUpdate()
{
    fAcStats->setVisible(true);
    const TProgSettings& s = settings();
    const std::optional<std::string> name = fStation.scanner().connectedName();
    fLblScanner->setText(name ? QString::fromStdString(*name)
                              : langText(QStringLiteral("no-connection"), QStringLiteral("messages"),
                                         QStringLiteral("<geen verbinding>")));
    fImgLogo->setVisible(true);
    fImgPhoto->setVisible(s.GetPhoto);
    fLblGender->setVisible(s.ShowGender);
}

void TFrmMainVelmora::Timer1Timer()
{
    const plat::DateParts p = plat::decodeDateTime(plat::now());
    const QDateTime now(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
    fLblTime->setText(QLocale().toString(now, QStringLiteral("dd MMM, hh:mm")));
}

void TFrmMainVelmora::Button2Click()
{
    // Steps through the pages (debugging), only while the road runs.
    if (!fStation.started()) return;
    const int next = (activeIndex() + 1) % static_cast<int>(MainStateIds().size());
    fStation.road().gotoPage(static_cast<TRoadState>(next));
}

void TFrmMainVelmora::showFromTray()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TFrmMainVelmora::hideToTray()
{
    if (fTrayInUse)
        hide();
    else
        showMinimized();
}

void TFrmMainVelmora::closeEvent(QCloseEvent* event)
{
    if (fActualCanClose || fServices.debuggerAttached) {
        event->accept();
        return;
    }
    event->ignore();
    hideToTray();
}

void TFrmMainVelmora::showEvent(QShowEvent* event)
{
    // No first-show rule: the window is shown when a document comes.
    console("on show");
    QWidget::showEvent(event);
}

void TFrmMainVelmora::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) console("activate");
    // Minimised with a notification area: only the tray icon stays.
    if (event->type() == QEvent::WindowStateChange && fTrayInUse && isMinimized())
        QTimer::singleShot(0, this, [this] { hide(); });
}

bool TFrmMainVelmora::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != fLblTitle && watched != fPanel3) return QWidget::eventFilter(watched, event);
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        // The window manager moves a borderless window when it can;
        // otherwise the window follows the mouse itself.
        if (windowHandle() && windowHandle()->startSystemMove()) return true;
        fDragging = true;
        fDragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    }
    if (event->type() == QEvent::MouseMove && fDragging) {
        move(mouse->globalPosition().toPoint() - fDragOffset);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        fDragging = false;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmMainVelmora::acCloseExecute()
{
    fActualCanClose = true;
    close();
    fServices.quit();
}

void TFrmMainVelmora::acSettingsExecute()
{
    if (!fServices.runSettingsDialog) return;
    fServices.runSettingsDialog(this);
    ActionListUpdate();
}

void TFrmMainVelmora::acStatsExecute()
{
    if (fServices.runStatsWindow) fServices.runStatsWindow(this);
}

void TFrmMainVelmora::languageChanged(const QString& display, const QString& file)
{
    console((display + QStringLiteral(" - ") + file).toStdString());
    showLanguage();
}

void TFrmMainVelmora::showLanguage()
{
    if (auto* lang = fServices.lang ? fServices.lang : LangProvider())
        lang->LoadActions({fAcClose, fAcSettings, fAcStats}, QString::fromLatin1(kFormSection));
    // Every word on screen follows at once: the scanner line and the
    // shown verdict's gender.
    ActionListUpdate();
    if (fShownGender) fLblGender->SetCaption(genderWord(*fShownGender));
}

}  // namespace velmora
