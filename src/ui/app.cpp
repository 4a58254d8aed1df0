// The windowed application: its entry from the executable.
#include <QApplication>
#include <QString>

#include <cstdio>

namespace {
// Whether a window can be shown at all. A platform chosen on purpose (the
// offscreen one of the tests and benchmarks included) is used as it is;
// otherwise a display must be named, and one that cannot be reached must
// end the start with a message rather than abort inside Qt.
bool PrepareDisplay()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                   ? "xcb;offscreen"
                                   : "wayland;xcb;offscreen");
    return true;
}
}  // namespace

extern "C" Q_DECL_EXPORT int kemsa_ui_run_windowed(int argc, char** argv, const QString* exePath)
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    const bool chosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!PrepareDisplay()) {
        std::fputs("kemsa: no display to show the window on (DISPLAY is not set)\n", stderr);
        return 1;
    }
#else
    const bool chosen = true;
#endif
    QApplication app(argc, argv);
    if (!chosen && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fputs("kemsa: the display cannot be reached\n", stderr);
        return 1;
    }
    Q_UNUSED(exePath);
    return 0;
}
