// The history of sends as the rest of the program opens it. The store (Qt
// SQL and SQLite) is a module of its own, loaded on first use (see
// history/historyentry.h).
#pragma once

#include "history/historystore.h"

#include <QString>

#include <memory>

namespace kemsa {

// The history in the database file `path` (HistoryPath), created when
// missing, for use on the calling thread. Null with the reason, in words for
// the user, in `error` when it cannot be opened or its code cannot be loaded.
std::unique_ptr<HistoryStore> OpenHistory(const QString& path, QString& error);

}  // namespace kemsa
