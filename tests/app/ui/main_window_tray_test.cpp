// The main window's life in a real notification area: on its own Xvfb
// display with trayer as the tray host. Without a host the window stays
// on screen and carries the tray's menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "main_window_rig.h"
#include "x_display_env.h"

using namespace mainwin_test;

namespace {

// Runs first: trayer is not started yet.
TEST(MainWindowTray, WithoutTrayHostTheWindowStaysReachable)
{
    if (!xdisplay::haveDisplay()) GTEST_SKIP() << "no Xvfb";
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    Rig rig({.realTray = true});
    EXPECT_FALSE(rig.window->trayInUse());
    EXPECT_TRUE(rig.window->isVisible());
    EXPECT_EQ(rig.window->actions(), rig.window->trayPopup()->actions());
    rig.station().hideTimer().start(0);
    ASSERT_TRUE(pumpUntil([&] { return rig.window->isMinimized(); })) << "the hide timer did not minimise it";
    EXPECT_TRUE(rig.window->isVisible());
}

TEST(MainWindowTray, LivesInTheTray)
{
    if (!xdisplay::haveDisplay()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(xdisplay::startTrayHost()) << "trayer missing";
    ASSERT_TRUE(pumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));

    Rig rig({.realTray = true, .realQuit = true});
    ASSERT_TRUE(rig.window->trayInUse());
    EXPECT_FALSE(rig.window->isVisible());
    EXPECT_TRUE(rig.window->trayIcon()->isVisible());
    // The icon is embedded in the host: it gets a place on the screen.
    EXPECT_TRUE(pumpUntil([&] { return !rig.window->trayIcon()->geometry().isEmpty(); }));
    EXPECT_EQ(rig.window->trayIcon()->contextMenu(), rig.window->trayPopup());

    // A document brings the window up; the hide timer puts it back.
    rig.layDocument(passport("800101", 'F', "300101"));
    ASSERT_TRUE(rig.waitState("ageok"));
    EXPECT_TRUE(rig.window->isVisible());
    ASSERT_TRUE(rig.station().hideTimer().isActive());
    rig.station().hideTimer().start(0);
    ASSERT_TRUE(pumpUntil([&] { return !rig.window->isVisible(); }));
    EXPECT_EQ(rig.state(), "waiting");

    // The menu's commands.
    const QList<QAction*> menu = rig.window->trayPopup()->actions();
    ASSERT_EQ(menu.size(), 4);
    menu[0]->trigger();
    EXPECT_EQ(rig.settingsRuns, 1);
    menu[1]->trigger();
    EXPECT_EQ(rig.statsRuns, 1);

    // "Sluiten" ends the event loop.
    QTimer::singleShot(0, menu[3], &QAction::trigger);
    QTimer::singleShot(20000, [] { QApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    xdisplay::stopTrayHost();
}

}  // namespace
