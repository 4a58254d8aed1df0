// Opening the history: loads the history module on first use.
#include "app/history.h"

#include "app/modules.h"
#include "core/logging.h"
#include "history/historyentry.h"

// A program that links the store itself (a test) has the entry at hand; the
// executable has not, and loads it from the image it carries.
#pragma weak kemsa_history_entry

namespace kemsa {

std::unique_ptr<HistoryStore> OpenHistory(const QString& path, QString& error)
{
    static QString loadError;
    static const HistoryEntry* entry = [] {
        const HistoryEntry* found = LoadModuleEntry<HistoryEntry>(
            ProgramModule::History, kHistoryEntrySymbol, &kemsa_history_entry,
            kHistoryInterfaceVersion, loadError);
        if (!found)
            qCWarning(lcCore, "the history code cannot be loaded: %s", qPrintable(loadError));
        return found;
    }();
    if (!entry) {
        error = QStringLiteral("발송 기록 기능을 불러올 수 없습니다 (%1)").arg(loadError);
        return nullptr;
    }
    error.clear();
    return std::unique_ptr<HistoryStore>(entry->open(&path, &error));
}

}  // namespace kemsa
