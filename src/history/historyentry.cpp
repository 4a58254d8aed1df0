// The history module's entry.
#include "history/historyentry.h"

#include "core/logging.h"

namespace {

// Opens through OpenSqliteHistory and hands ownership to the caller; any exception is caught here,
// so the loader only ever sees a null store with the reason in error.
kemsa::HistoryStore* Open(const QString* path, QString* error)
{
    QString reason;
    kemsa::HistoryStore* store = nullptr;
    try {
        // A null path returns null with an empty reason.
        if (path)
            store = kemsa::OpenSqliteHistory(*path, reason).release();
    } catch (...) {
        kemsa::LogCaught(kemsa::lcFiles(), QtWarningMsg, "opening the history failed");
        reason = QStringLiteral("발송 기록을 여는 중 예기치 못한 오류가 났습니다");
    }
    if (error)
        *error = reason;
    return store;
}

}  // namespace

extern "C" Q_DECL_EXPORT const kemsa::HistoryEntry* kemsa_history_entry()
{
    // Static, so the returned pointer stays valid for the program's lifetime.
    static const kemsa::HistoryEntry entry = {kemsa::kHistoryInterfaceVersion, &Open};
    return &entry;
}
