#include "ui/web/sandbox.h"

namespace kemsa::web {

// Windows has no superuser restriction on the sandbox: it always stays on.
void PrepareSandbox() {}

}  // namespace kemsa::web
