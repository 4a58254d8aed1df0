// Whether a window can be shown at all, checked around the creation of the
// QApplication of a windowed start or of the command line's page option.
#pragma once

namespace kemsa::ui {

// Before the QApplication exists. A platform chosen on purpose
// (QT_QPA_PLATFORM, the offscreen one of the tests included) is used as it
// is; otherwise a display must be named, and one that cannot be reached must
// end the start with a message rather than abort inside Qt. False when no
// display is named. `chosen` tells whether the platform was chosen on purpose.
bool PrepareDisplay(bool& chosen);

// After the QApplication exists: false when a display was named but could
// not be reached (Qt fell back to drawing nowhere).
bool DisplayReached(bool chosen);

}  // namespace kemsa::ui
