// Starts the windowed application the way the executable does (the window
// library loaded with QLibrary from the executable's folder, its exported
// entry called), asking it to end once the main window has been painted.
//
//   gui_start_driver APPDIR/kemsa
//
// The argument is the executable path the application takes its folder
// (settings, address book) from.
#include <QFileInfo>
#include <QLibrary>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: gui_start_driver APPDIR/kemsa\n", stderr);
        return 2;
    }
    const QString exePath = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString libraryDir = QFileInfo(QString::fromLocal8Bit(argv[0])).canonicalPath();
    QLibrary ui(libraryDir + QStringLiteral("/kemsa_ui"));
    using RunFn = int (*)(int, char**, const QString*, int);
    const auto run = reinterpret_cast<RunFn>(ui.resolve("kemsa_ui_run_windowed_ex"));
    if (!run) {
        std::fprintf(stderr, "gui_start_driver: %s\n", qPrintable(ui.errorString()));
        return 1;
    }
    constexpr int kQuitWhenShown = 1;
    int uiArgc = 1;  // the application sees no arguments, as at a windowed start
    return run(uiArgc, argv, &exePath, kQuitWhenShown);
}
