// Starts the windowed application the way the executable does (built like
// the executable, it loads the window module from the image it carries),
// asking it to end once the main window has been painted.
//
//   gui_start_driver APPDIR/kemsa
//
// The argument is the executable path the application takes its folder
// (settings, address book) from.
#include "app/cli.h"
#include "ui/uientry.h"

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
    int uiArgc = 1;  // the application sees no arguments, as at a windowed start
    return kemsa::RunWindowed(uiArgc, argv, exePath, kemsa::kUiQuitWhenShown);
}
