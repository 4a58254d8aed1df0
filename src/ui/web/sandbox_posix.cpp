/*
 * Switches Qt WebEngine's sandbox off, through its environment variable, only when the effective
 * user is root.
 */
#include "ui/web/sandbox.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

namespace kemsa::web {

void PrepareSandbox()
{
    // The effective user ID decides, so a setuid-root run also counts as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
}

}  // namespace kemsa::web
