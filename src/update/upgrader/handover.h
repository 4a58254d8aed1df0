// What the program and the upgrader it carries agree on besides the
// argument list (which upgrader_main.cpp describes). Plain C++: the
// upgrader has no Qt.
#pragma once

namespace kemsa::handover {

// Set in the environment of a program the upgrader restarts after it could
// not install the new build. That run fetches and installs nothing, so a
// build that cannot be installed is not handed over again and again; the
// next start by the user tries again. The value is informative only.
inline constexpr char kInstallFailedVariable[] = "KEMSA_UPDATE_FAILED";

}  // namespace kemsa::handover
