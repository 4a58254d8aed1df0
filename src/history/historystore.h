// The history of sends: every send the program makes, from the window and
// from the command line, with its recipients, its message and its outcome.
// This header is the store's whole interface. The store itself (Qt SQL and
// SQLite) is a module the executable carries and loads on first use (see
// history/historyentry.h), so a start that sends nothing does not pay for it.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kemsa {

enum class SendState : int {
    Sending = 0,  // written before the exchange; still so while it runs
    Done = 1,     // the exchange ended with `code`
    Unknown = 2,  // the process that sent it ended during the exchange
};

struct HistoryRecipient {
    std::string name;    // CP949
    std::string number;  // as the send gave it
};

// One send as recorded. Never holds a password.
struct HistorySend {
    int64_t id = 0;
    QDateTime time;        // local time the send started
    std::string route;     // "gateway" or "form"
    std::string origin;    // "window" or "cli"
    std::string account;   // the account id (CP949)
    std::string sender;    // the sender's number
    std::string callback;  // the callback number
    std::string message;   // CP949 bytes as sent (the store keeps a UTF-8 copy for search)
    std::string reserved;  // yyyymmddhhmm when the gateway is to deliver later; empty: at once
    std::vector<HistoryRecipient> recipients;
    SendState state = SendState::Sending;
    int32_t code = 0;
    std::string resultText;  // CP949
};

// One line of the history list.
struct HistoryRow {
    int64_t id = 0;
    QDateTime time;
    int recipientCount = 0;
    QStringList firstNames;  // the first few recipients' names (their numbers when nameless)
    QString messageStart;    // the start of the message, one line
    QString reserved;        // yyyymmddhhmm or empty
    SendState state = SendState::Sending;
    int32_t code = 0;
    QString resultText;
};

class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // Writes `send` (its state is taken as Sending) before the exchange
    // starts; its id, or 0 when it could not be written (Error() says why).
    virtual int64_t Begin(const HistorySend& send) = 0;
    // The outcome of send `id`. False when it could not be written.
    virtual bool Complete(int64_t id, int32_t code, const std::string& resultText) = 0;

    // The sends that match `filter`, newest first, from `offset`, at most
    // `limit`. An empty filter matches all; otherwise every word of it must
    // be found in a recipient's name or number or in the message.
    virtual std::vector<HistoryRow> Rows(const QString& filter, int offset, int limit) = 0;
    virtual int RowCount(const QString& filter) = 0;
    // The whole send `id`, with every recipient.
    virtual std::optional<HistorySend> Send(int64_t id) = 0;
    // Deletes every send. False when it could not.
    virtual bool Clear() = 0;

    // The last failure, in words for the user; empty after success.
    virtual QString Error() const = 0;
};

// The history's file in the application folder `appDir` (with its trailing
// separator).
inline QString HistoryPath(const QString& appDir)
{
    return appDir + QStringLiteral("kemsa-history.db");
}

}  // namespace kemsa
