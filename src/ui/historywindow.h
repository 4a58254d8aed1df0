// The history window: every send, newest first, found by a name, a number or
// words of the message; the whole of the selected send; sending it again
// from the main window; the shown rows to a CSV file; and clearing it all.
#pragma once

#include "history/historystore.h"
#include "recipients/record.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace kemsa {

// The sends that match a filter, as a table the view fetches page by page:
// a history of a hundred thousand sends shows its first rows at once.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, RecipientsColumn, MessageColumn, ResultColumn, ColumnCount };
    static constexpr int kPageSize = 200;

    explicit HistoryModel(QObject* parent = nullptr);

    // The store the next SetFilter or Reload reads (null: nothing to show);
    // it must outlive its use here.
    void SetStore(HistoryStore* store) { store_ = store; }
    // Shows the sends that match `filter` from the newest on.
    void SetFilter(const QString& filter);
    void Reload();
    const QString& Filter() const { return filter_; }
    // The number of sends that match, whether fetched yet or not.
    int MatchCount() const { return matches_; }

    const HistoryRow* RowAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // "홍길동, 김철수, 이영희 외 2명".
    static QString RecipientsText(const HistoryRow& row);
    // What became of a send, as the list and the details say it.
    static QString OutcomeText(SendState state, int32_t code, const QString& resultText);
    // "2026-12-16 09:15" for a yyyymmddhhmm text (empty when it is none).
    static QString ReservedText(const QString& reserved);

private:
    HistoryStore* store_ = nullptr;
    QString filter_;
    std::vector<HistoryRow> rows_;
    int matches_ = 0;
};

class THistoryForm : public QWidget {
    Q_OBJECT
public:
    // Opens the store when the window is first shown; null with a reason
    // when it cannot be opened.
    using StoreOpener = std::function<std::unique_ptr<HistoryStore>(QString& error)>;

    explicit THistoryForm(StoreOpener opener, QWidget* parent = nullptr);

    // Shows the window (its kept place and size) with the newest sends.
    void OpenHistory();
    // The list read again (a send ended) when the window is shown; the
    // search and the selected send stay.
    void Refresh();
    HistoryModel& Model() { return model_; }
    // Writes every send the search shows to `path` as CSV. The export button
    // asks for the file first.
    bool ExportTo(const QString& path);

signals:
    // 다시 보내기: the message (CP949) and its recipients for the main
    // window, which sends nothing until the user does.
    void resendRequested(const std::string& message,
                         const std::vector<RecipientRecord>& recipients);
    void placementRestoreRequested(QWidget* window);
    void placementStoreRequested(const QWidget* window);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();
    void SearchNow();
    // The count of matching sends, and a selection the details can show.
    void ShowFound(int64_t selected);
    void ShowSelected();
    void ResendBTClick();
    void ExportBTClick();
    void ClearBTClick();
    std::optional<HistorySend> SelectedSend() const;

    StoreOpener opener_;
    std::unique_ptr<HistoryStore> store_;
    HistoryModel model_;

    QLineEdit* SearchEdit = nullptr;
    QTimer* searchTimer_ = nullptr;
    QLabel* CountLabel = nullptr;
    QTableView* HistoryTable = nullptr;
    QPlainTextEdit* DetailText = nullptr;
    QPushButton* ResendBT = nullptr;
    QPushButton* ExportBT = nullptr;
    QPushButton* ClearBT = nullptr;
    QPushButton* CloseBT = nullptr;
    QLabel* StatusLabel = nullptr;
};

}  // namespace kemsa
