// The window module's boundary: the windows (Qt Widgets) are a module the
// executable carries and loads only when something must be shown, so the
// command line never loads Qt Widgets. Both sides include this header: the
// module defines the entry, the command line's start (app/cli.cpp) looks it
// up by name and checks the version before it calls anything.
#pragma once

#include "app/cli.h"

#include <QString>

#include <cstdint>
#include <string>

namespace kemsa {

// Raised whenever the entry below changes, so that a module of another build
// is refused instead of being called through a different layout.
inline constexpr int kUiInterfaceVersion = 1;

// Start flags of runWindowed.
inline constexpr int kUiQuitWhenShown = 1;  // end once the main window has been painted

struct UiEntry {
    int interfaceVersion;  // kUiInterfaceVersion of the module's build
    // The windowed application; its exit status.
    int (*runWindowed)(int argc, char** argv, const QString* exePath, int flags);
    // Option V's page: the page code (0 when nothing was shown) and the
    // result text. No application object may exist when it is called.
    int32_t (*runPage)(int argc, char** argv, const QString* exePath, const CommandLine* cl,
                       std::string* resultText);
    // A message box with the UTF-8 text: 1 when shown, 0 when none could be.
    int (*showPlainMessage)(const char* utf8);
};

namespace ui {
// The module's implementations of the entry's functions.
int RunWindowedEntry(int argc, char** argv, const QString* exePath, int flags);
int32_t RunPageEntry(int argc, char** argv, const QString* exePath, const CommandLine* cl,
                     std::string* resultText);
int ShowPlainMessageEntry(const char* utf8);
}  // namespace ui

}  // namespace kemsa

// The module's entry, looked up by this name.
extern "C" const kemsa::UiEntry* kemsa_ui_entry();
inline constexpr char kUiEntrySymbol[] = "kemsa_ui_entry";
