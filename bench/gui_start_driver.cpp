// Starts the windowed application the way the executable does (the same
// entry of the program's base library, which loads the window library from
// the executable's folder), asking it to end once the main window has been
// painted.
//
//   gui_start_driver APPDIR/kemsa
//
// The argument is the executable path the application takes its folder
// (settings, address book) from.
#include "core/cli.h"

#include <QFileInfo>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: gui_start_driver APPDIR/kemsa\n", stderr);
        return 2;
    }
    const QString exePath = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    kemsa::LibraryDir() = QFileInfo(QString::fromLocal8Bit(argv[0])).canonicalPath() + '/';
    constexpr int kQuitWhenShown = 1;
    int uiArgc = 1;  // the application sees no arguments, as at a windowed start
    return kemsa::RunWindowed(uiArgc, argv, exePath, kQuitWhenShown);
}
