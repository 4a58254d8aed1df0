// Test entry: the code under test waits and talks to sockets through Qt's
// event machinery, so every test program runs under a QCoreApplication.
#include "app/network.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The environment every test and every program it starts runs in, also
    // when a test program is started by hand: no display (a window that
    // would show goes offscreen), and no update server but a closed local
    // port unless a test names its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DISPLAY", "");
    qputenv("WAYLAND_DISPLAY", "");
    qputenv("KEMSA_UPDATE_URL", "http://127.0.0.1:1");
    QCoreApplication app(argc, argv);
    // The send route and the update component reach the network as in the
    // program (the test programs link the network code).
    kemsa::InstallNetwork();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
