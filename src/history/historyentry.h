// The history module's boundary. Qt SQL and its SQLite driver live in a
// module of their own that the executable carries and loads the first time a
// send is recorded or the history is shown, so a start that does neither
// (the help text, the main window) does not pay for them. Both sides include
// this header: the module defines the entry, the program's loader
// (app/history.cpp) looks it up by name and checks the version first.
#pragma once

#include "history/historystore.h"

#include <QString>

#include <memory>

namespace kemsa {

// Raised whenever the entry below or HistoryStore changes, so that a module
// of another build is refused instead of being called through another layout.
inline constexpr int kHistoryInterfaceVersion = 1;

struct HistoryEntry {
    int interfaceVersion;  // kHistoryInterfaceVersion of the module's build
    // The history in the database file `path`, created when missing; owned
    // by the caller and used on the calling thread only. Null with the
    // reason (for the user) in `error` when it cannot be opened.
    HistoryStore* (*open)(const QString* path, QString* error);
};

// The implementation inside the module (tests call it directly).
std::unique_ptr<HistoryStore> OpenSqliteHistory(const QString& path, QString& error);

// The schema's version, as `PRAGMA user_version` holds it. A database is
// brought up to it one step at a time, each step in one transaction.
inline constexpr int kHistorySchemaVersion = 2;
// The statements of the step to `version` (1: the first shape, from an
// empty database), or null for a version there is no step to.
const char* const* HistorySchemaStep(int version);

}  // namespace kemsa

// The module's entry, looked up by this name.
extern "C" const kemsa::HistoryEntry* kemsa_history_entry();
inline constexpr char kHistoryEntrySymbol[] = "kemsa_history_entry";
