// The parts of the program that load late: the executable carries each as an
// image (the built module's bytes) and loads it from memory the first time it
// is needed, so one file holds all of the program and a start pays only for
// what it uses. Each module has one entry function returning a struct whose
// first member is the interface version of the module's build; the boundary
// header both sides include defines the struct, the entry's name and the
// version (net/netentry.h, ui/uientry.h, ui/browserview.h,
// history/historyentry.h).
#pragma once

#include "core/logging.h"

#include <QString>

#include <cstddef>

namespace kemsa {

enum class ProgramModule {
    Network,  // Qt Network: the gateway's TCP client, form posts, downloads
    Windows,  // Qt Widgets: the windows, the pages, the message box
    Browser,  // Qt WebEngine: the web view's browser
    History,  // Qt SQL: the history of sends
};

// The entry function `symbol` of `module`, loaded on first use and kept for the
// process's life, like the code it holds (the browser engine cannot be
// unloaded once started). Null with the reason in `error` when the program
// carries no image of it or the image cannot be loaded.
void* ProgramModuleEntry(ProgramModule module, const char* symbol, QString& error);

// The module's entry struct, from the entry function `symbol`, checked for
// the interface version this program was built with. `linked` is the entry
// when the program links the module's code itself (tests), else null.
template <typename Entry>
const Entry* LoadModuleEntry(ProgramModule module, const char* symbol, const Entry* (*linked)(),
                             int version, QString& error)
{
    using EntryFn = const Entry* (*)();
    EntryFn entryFn = linked;
    if (!entryFn)
        entryFn = reinterpret_cast<EntryFn>(ProgramModuleEntry(module, symbol, error));
    if (!entryFn)
        return nullptr;
    const Entry* entry = entryFn();
    if (!entry) {
        error = QStringLiteral("the module gave no entry");
        return nullptr;
    }
    if (entry->interfaceVersion != version) {
        error = QStringLiteral("the module has interface version %1, this program needs %2")
                    .arg(entry->interfaceVersion)
                    .arg(version);
        qCWarning(lcCore, "%s", qPrintable(error));
        return nullptr;
    }
    return entry;
}

// Loading a module's bytes (per platform): a handle, or null with the
// system's reason in `error`. `name` names the module in diagnostics.
void* LoadModuleImage(const char* data, size_t size, const char* name, QString& error);
// A symbol of a loaded module, or null with the reason in `error`.
void* ModuleSymbol(void* module, const char* symbol, QString& error);

}  // namespace kemsa
