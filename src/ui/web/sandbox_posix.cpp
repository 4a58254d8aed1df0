#include "ui/web/sandbox.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

namespace kemsa::web {

void PrepareSandbox()
{
    // A setting the user made (either way) stands.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
}

}  // namespace kemsa::web
