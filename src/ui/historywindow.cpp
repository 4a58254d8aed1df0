/*
 * Shows the sent-message history in a searchable table, one page of sends at a time, with the
 * selected send's full detail below it. HistoryModel holds the rows loaded so far and the store's
 * total for the current filter, and the view pulls further pages through fetchMore as the user
 * scrolls. THistoryForm opens the store on the first OpenHistory, hands it to the model, and
 * reruns the search after a pause in typing, on Enter, and after a clear. Resend, export and clear
 * read the store directly. Export walks every matching page itself rather than only the loaded
 * rows, and resend emits the selected send's message and recipients through resendRequested.
 */
#include "ui/historywindow.h"

#include "core/codepage.h"
#include "core/logging.h"
#include "recipients/contactfiles.h"
#include "ui/uikit.h"

#include <QCloseEvent>
#include <QColor>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace kemsa {

namespace {

// How many recipient names RecipientsText lists before summing up the rest as a count.
constexpr int kShownNames = 3;
// Typing in the search box searches once the user pauses, not at every key.
constexpr int kSearchPauseMs = 200;

// Full seconds, used by the detail pane and the export; the table's time column shows minutes
// only.
QString TimeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Carriage returns and line feeds each become a space, so a multi-line message or result fits one
// table cell; a CRLF pair gives two spaces.
QString OneLine(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

}  // namespace

HistoryModel::HistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryModel::SetFilter(const QString& filter)
{
    // Trimmed so blanks around the text don't change what matches; every new filter reloads from
    // the first page.
    filter_ = filter.trimmed();
    Reload();
}

void HistoryModel::Reload()
{
    // A reset rather than row inserts, because the count and the first page change together.
    // matches_ is the store's total for the filter and can exceed the rows loaded; with no store
    // the model stays empty.
    beginResetModel();
    rows_.clear();
    matches_ = 0;
    if (store_) {
        matches_ = store_->RowCount(filter_);
        rows_ = store_->Rows(filter_, 0, kPageSize);
    }
    endResetModel();
}

const HistoryRow* HistoryModel::RowAt(int row) const
{
    // Null for any row outside the loaded rows, including -1, which callers pass when there is no
    // current index.
    return row >= 0 && static_cast<size_t>(row) < rows_.size() ? &rows_[static_cast<size_t>(row)]
                                                               : nullptr;
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const
{
    // True while fewer rows are loaded than the store counted for the filter; the view asks this
    // as it scrolls near the end.
    return !parent.isValid() && store_ && static_cast<int>(rows_.size()) < matches_;
}

void HistoryModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // The next page starts at the number of rows already loaded, so pages follow on as long as the
    // history doesn't change between fetches.
    std::vector<HistoryRow> more = store_->Rows(filter_, static_cast<int>(rows_.size()), kPageSize);
    // An empty page ends fetching: lowering matches_ to the loaded count makes canFetchMore false.
    if (more.empty()) {
        matches_ = static_cast<int>(rows_.size());  // the history shrank meanwhile
        return;
    }
    const int first = static_cast<int>(rows_.size());
    // The last new index is first plus count minus one, e.g. 100 rows loaded and 50 more gives
    // rows 100 to 149.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(more.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
    endInsertRows();
}

QString HistoryModel::RecipientsText(const HistoryRow& row)
{
    // E.g. five recipients with three first names: the three names joined by commas, then a suffix
    // counting 2 more. The min covers a row whose store gave fewer names than kShownNames.
    QString text = row.firstNames.mid(0, kShownNames).join(QStringLiteral(", "));
    const int more = row.recipientCount - std::min<int>(kShownNames, row.firstNames.size());
    if (more > 0)
        text += ui::Ko(" 외 %1명").arg(more);
    return text;
}

QString HistoryModel::ReservedText(const QString& reserved)
{
    // The stored reservation is a compact yyyyMMddHHmm stamp; one that doesn't parse is shown as
    // stored rather than dropped.
    const QDateTime at = QDateTime::fromString(reserved, QStringLiteral("yyyyMMddHHmm"));
    return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : reserved;
}

// Sending and Unknown have fixed texts. Only a Done send reads the code: 1 is success, and
// anything else shows the code followed by the result text flattened to one line.
QString HistoryModel::OutcomeText(SendState state, int32_t code, const QString& resultText)
{
    switch (state) {
    case SendState::Sending:
        return ui::Ko("전송중");
    case SendState::Unknown:
        return ui::Ko("결과 모름 (전송 중에 프로그램이 끝났습니다)");
    case SendState::Done:
        break;
    }
    if (code == 1)
        return ui::Ko("성공");
    QString text = ui::Ko("실패 코드[%1]").arg(code);
    if (!resultText.isEmpty())
        text += QStringLiteral(" ") + OneLine(resultText);
    return text;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    const HistoryRow* row = RowAt(index.row());
    if (!row)
        return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case TimeColumn: {
            const QString time = row->time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            // A reserved send shows the send time, then the reserved time in parentheses; the time
            // column's width is sized for this longest form.
            return row->reserved.isEmpty()
                       ? time
                       : time + ui::Ko(" (예약 ") + ReservedText(row->reserved) + QLatin1Char(')');
        }
        case RecipientsColumn:
            return RecipientsText(*row);
        case MessageColumn:
            return OneLine(row->messageStart);
        case ResultColumn:
            return OutcomeText(row->state, row->code, row->resultText);
        }
    } else if (role == Qt::ForegroundRole && index.column() == ResultColumn) {
        // Red for a finished failure, amber for an unknown outcome; success and sending keep the
        // default colour.
        if (row->state == SendState::Done && row->code != 1)
            return QColor(0xb0, 0x20, 0x20);
        if (row->state == SendState::Unknown)
            return QColor(0x90, 0x60, 0x00);
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn:
        return ui::Ko("시간");
    case RecipientsColumn:
        return ui::Ko("받는 사람");
    case MessageColumn:
        return ui::Ko("내용");
    case ResultColumn:
        return ui::Ko("결과");
    default:
        return {};
    }
}

// Only the opener is kept here; the history is opened on the first OpenHistory.
THistoryForm::THistoryForm(StoreOpener opener, QWidget* parent)
    : QWidget(parent, Qt::Window), opener_(std::move(opener))
{
    Build();
}

void THistoryForm::Build()
{
    setObjectName(QStringLiteral("HistoryForm"));
    setWindowTitle(ui::Ko("보낸 문자"));

    SearchEdit = new QLineEdit(this);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setPlaceholderText(ui::Ko("이름, 번호 또는 내용으로 찾기"));
    SearchEdit->setClearButtonEnabled(true);
    // Each keystroke restarts this single-shot timer, so SearchNow runs once typing has paused
    // kSearchPauseMs; Enter searches at once.
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(kSearchPauseMs);
    connect(searchTimer_, &QTimer::timeout, this, &THistoryForm::SearchNow);
    connect(SearchEdit, &QLineEdit::textChanged, searchTimer_, qOverload<>(&QTimer::start));
    connect(SearchEdit, &QLineEdit::returnPressed, this, &THistoryForm::SearchNow);
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));

    HistoryTable = new QTableView(this);
    HistoryTable->setObjectName(QStringLiteral("HistoryTable"));
    HistoryTable->setModel(&model_);
    HistoryTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    HistoryTable->setSelectionMode(QAbstractItemView::SingleSelection);
    HistoryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HistoryTable->setWordWrap(false);
    HistoryTable->verticalHeader()->hide();
    // Rows a little taller than one text line, since word wrap is off and every cell holds one
    // line.
    HistoryTable->verticalHeader()->setDefaultSectionSize(HistoryTable->fontMetrics().height() + 6);
    HistoryTable->horizontalHeader()->setStretchLastSection(true);
    const int digit = HistoryTable->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Room for a reserved send's two times.
    HistoryTable->setColumnWidth(HistoryModel::TimeColumn,
                                 HistoryTable->fontMetrics().horizontalAdvance(
                                     ui::Ko("0000-00-00 00:00 (예약 0000-00-00 00:00)")) +
                                     digit * 2);
    // Widths are counted in digit widths, so they follow the font.
    HistoryTable->setColumnWidth(HistoryModel::RecipientsColumn, digit * 26);
    HistoryTable->setColumnWidth(HistoryModel::MessageColumn, digit * 30);
    connect(HistoryTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &THistoryForm::ShowSelected);
    // Every search or reload resets the model, and the reset also redraws the detail and the
    // resend button.
    connect(&model_, &QAbstractItemModel::modelReset, this, &THistoryForm::ShowSelected);

    DetailText = new QPlainTextEdit(this);
    DetailText->setObjectName(QStringLiteral("DetailText"));
    DetailText->setReadOnly(true);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(HistoryTable);
    split->addWidget(DetailText);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    ResendBT = new QPushButton(ui::Ko("다시 보내기"), this);
    ResendBT->setObjectName(QStringLiteral("ResendBT"));
    ExportBT = new QPushButton(ui::Ko("내보내기"), this);
    ExportBT->setObjectName(QStringLiteral("ExportBT"));
    ClearBT = new QPushButton(ui::Ko("기록 지우기"), this);
    ClearBT->setObjectName(QStringLiteral("ClearBT"));
    CloseBT = new QPushButton(ui::Ko("닫기"), this);
    CloseBT->setObjectName(QStringLiteral("CloseBT"));
    connect(ResendBT, &QPushButton::clicked, this, &THistoryForm::ResendBTClick);
    connect(ExportBT, &QPushButton::clicked, this, &THistoryForm::ExportBTClick);
    connect(ClearBT, &QPushButton::clicked, this, &THistoryForm::ClearBTClick);
    connect(CloseBT, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(SearchEdit, 1);
    top->addWidget(CountLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ResendBT);
    buttons->addWidget(ExportBT);
    buttons->addWidget(ClearBT);
    buttons->addStretch();
    buttons->addWidget(CloseBT);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addWidget(StatusLabel);
    layout->addLayout(buttons);

    // At least 780 by 460, larger with bigger fonts.
    resize(std::max(780, digit * 110), std::max(460, HistoryTable->fontMetrics().height() * 30));
}

void THistoryForm::OpenHistory()
{
    // The store is opened on the first call that has an opener. A failed open leaves store_ null,
    // so the next call tries again, and the error shows in the status line.
    if (!store_ && opener_) {
        QString error;
        store_ = opener_(error);
        StatusLabel->setText(store_ ? QString() : ui::Ko("기록을 열 수 없습니다: ") + error);
        model_.SetStore(store_.get());  // read by the search below
    }
    SearchNow();
    // The placement is restored only while the window is not yet shown, so reopening an open
    // window doesn't move it.
    if (!isVisible())
        emit placementRestoreRequested(this);
    show();
    raise();
    activateWindow();
}

void THistoryForm::Refresh()
{
    // Nothing to do while hidden or without a store; OpenHistory searches again when the window is
    // shown.
    if (!isVisible() || !store_)
        return;
    const QModelIndex current = HistoryTable->currentIndex();
    const HistoryRow* row = model_.RowAt(current.isValid() ? current.row() : -1);
    // The current send's id, or 0 when none, so the same send is selected again after the reload
    // if it is among the first page's rows.
    const int64_t selected = row ? row->id : 0;
    model_.Reload();
    ShowFound(selected);
}

void THistoryForm::ShowFound(int64_t selected)
{
    CountLabel->setText(ui::Ko("%1건").arg(model_.MatchCount()));
    // Selects the loaded row whose id equals `selected`, else the first row; nothing when the
    // table is empty.
    int row = model_.rowCount() > 0 ? 0 : -1;
    for (int r = 0; r < model_.rowCount(); ++r) {
        if (model_.RowAt(r)->id == selected)
            row = r;
    }
    if (row >= 0)
        HistoryTable->selectRow(row);
}

void THistoryForm::closeEvent(QCloseEvent* event)
{
    // The placement is stored only when a shown window closes.
    if (isVisible())
        emit placementStoreRequested(this);
    QWidget::closeEvent(event);
}

void THistoryForm::SearchNow()
{
    // Stopping the timer keeps an Enter from being followed by a second search when the pause runs
    // out.
    searchTimer_->stop();
    model_.SetFilter(SearchEdit->text());
    ShowFound(0);
}

std::optional<HistorySend> THistoryForm::SelectedSend() const
{
    const QModelIndex current = HistoryTable->currentIndex();
    const HistoryRow* row = model_.RowAt(current.isValid() ? current.row() : -1);
    if (!row || !store_)
        return std::nullopt;
    // The detail is read from the store by id; the table row holds only the summary columns.
    return store_->Send(row->id);
}

void THistoryForm::ShowSelected()
{
    const std::optional<HistorySend> send = SelectedSend();
    ResendBT->setEnabled(send.has_value());
    if (!send) {
        DetailText->clear();
        return;
    }
    const QString outcome =
        HistoryModel::OutcomeText(send->state, send->code, FromCp949(send->resultText));
    QStringList lines;
    lines << ui::Ko("시간: ") + TimeText(send->time);
    if (!send->reserved.empty())
        lines << ui::Ko("예약: ") +
                     HistoryModel::ReservedText(QString::fromStdString(send->reserved));
    // Route "form" is shown as the web send, any other route as the gateway.
    lines << ui::Ko("경로: ") + (send->route == "form" ? ui::Ko("웹 전송") : ui::Ko("게이트웨이")) +
                 ui::Ko(", 계정 ") + FromCp949(send->account) + ui::Ko(", 보내는 번호 ") +
                 FromCp949(send->sender) + ui::Ko(", 회신 번호 ") + FromCp949(send->callback);
    lines << ui::Ko("결과: ") + outcome;
    lines << QString() << FromCp949(send->message) << QString();
    lines << ui::Ko("받는 사람 %1명:").arg(send->recipients.size());
    // Each recipient line repeats the send's one outcome.
    for (const HistoryRecipient& r : send->recipients)
        lines << QStringLiteral("  ") + FromCp949(r.name) + QStringLiteral("  ") +
                     FromCp949(r.number) + QStringLiteral("  ") + outcome;
    DetailText->setPlainText(lines.join(QLatin1Char('\n')));
}

void THistoryForm::ResendBTClick()
{
    const std::optional<HistorySend> send = SelectedSend();
    if (!send)
        return;
    std::vector<RecipientRecord> recipients;
    recipients.reserve(send->recipients.size());
    for (const HistoryRecipient& r : send->recipients)
        recipients.push_back(RecipientRecord::Make(r.name, kKindPerson, r.number, 1));
    emit resendRequested(send->message, recipients);
}

void THistoryForm::ExportBTClick()
{
    // Nothing to export without a store or when the search matches no send: beep and stop.
    if (!store_ || model_.MatchCount() == 0) {
        ui::Beep();
        return;
    }
    const QString name = QFileDialog::getSaveFileName(this, ui::Ko("기록 내보내기"),
                                                      QStringLiteral("kemsa-history.csv"),
                                                      QStringLiteral("CSV (*.csv)"));
    if (!name.isEmpty())
        ExportTo(name);
}

bool THistoryForm::ExportTo(const QString& path)
{
    // Every send the search shows, whether the list has fetched it yet or not.
    std::vector<QStringList> table;
    table.push_back({ui::Ko("시간"), ui::Ko("예약"), ui::Ko("받는 사람"), ui::Ko("내용"),
                     ui::Ko("결과"), ui::Ko("코드")});
    const QString filter = model_.Filter();
    // Pages through the store with the model's filter until a short page. E.g. with a page size of
    // 100, 250 matches take pages at 0, 100 and 200, and the last one holds 50.
    for (int offset = 0;; offset += HistoryModel::kPageSize) {
        const std::vector<HistoryRow> rows = store_->Rows(filter, offset, HistoryModel::kPageSize);
        for (const HistoryRow& row : rows) {
            const std::optional<HistorySend> send = store_->Send(row.id);
            // A send gone between the page read and this lookup is skipped.
            if (!send)
                continue;
            QStringList to;
            for (const HistoryRecipient& r : send->recipients)
                to << FromCp949(r.name) + QLatin1Char(':') + FromCp949(r.number);
            // The code column stays empty unless the send is Done.
            table.push_back(
                {TimeText(send->time),
                 HistoryModel::ReservedText(QString::fromStdString(send->reserved)),
                 to.join(QStringLiteral("; ")), FromCp949(send->message),
                 HistoryModel::OutcomeText(send->state, send->code, FromCp949(send->resultText)),
                 send->state == SendState::Done ? QString::number(send->code) : QString()});
        }
        if (static_cast<int>(rows.size()) < HistoryModel::kPageSize)
            break;
    }
    const QByteArray bytes = WriteCsvTable(table);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves an existing file as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
        // The table's size minus the header row is the number of sends written.
        StatusLabel->setText(ui::Ko("%1건을 내보냈습니다: ").arg(table.size() - 1) + path);
        return true;
    }
    ui::Beep();
    StatusLabel->setText(ui::Ko("내보내지 못했습니다: ") + file.errorString());
    return false;
}

void THistoryForm::ClearBTClick()
{
    if (!store_)
        return;
    // The count is over the whole history (empty filter), not the current search.
    QMessageBox ask(QMessageBox::Question, ui::Ko("기록 지우기"),
                    ui::Ko("보낸 문자 기록 %1건을 모두 지울까요? 되돌릴 수 없습니다.")
                        .arg(store_->RowCount(QString())),
                    QMessageBox::Yes | QMessageBox::No, this);
    // No is the default, so a stray Enter doesn't erase.
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() != QMessageBox::Yes)
        return;
    if (!store_->Clear()) {
        ui::Beep();
        StatusLabel->setText(ui::Ko("기록을 지우지 못했습니다: ") + store_->Error());
    } else {
        StatusLabel->setText(ui::Ko("기록을 모두 지웠습니다."));
    }
    // The search reruns either way, so the table and count show what the store now holds.
    SearchNow();
}

}  // namespace kemsa
