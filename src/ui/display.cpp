/*
 * Picks the Qt platform before the QApplication exists, then tells afterwards whether a named
 * display was reached or Qt fell back offscreen.
 */
#include "ui/display.h"

#include <QGuiApplication>
#include <QString>

namespace kemsa::ui {

bool PrepareDisplay(bool& chosen)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    chosen = true;
    return true;
#else
    chosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (chosen)
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    // Offscreen comes last, so an unreachable display still starts Qt; DisplayReached then catches
    // that fallback.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                   ? "xcb;offscreen"
                                   : "wayland;xcb;offscreen");
    return true;
#endif
}

bool DisplayReached(bool chosen)
{
    return chosen || QGuiApplication::platformName() != QLatin1String("offscreen");
}

}  // namespace kemsa::ui
