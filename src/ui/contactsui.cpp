/*
 * Shows contacts read from a file in a preview table before they are imported, lets the user pick
 * where they go (a new group, an existing group, the main list as persons, or a fixed group), and
 * reads or writes contact files. ImportPreviewModel presents the rows of a ContactImport as four
 * columns, with only the name editable. Each name edit or change of known numbers emits checked(),
 * which the dialog turns into a new summary and new button states. Changing the target asks
 * options_.knownNumbers for the numbers already in that target and hands them to the import. The
 * pick-and-read and pick-and-export functions use the installed pickers when set and Qt file
 * dialogs otherwise, and on failure they beep and show a message.
 */
#include "ui/contactsui.h"

#include "core/codepage.h"
#include "core/logging.h"
#include "ui/uikit.h"

#include <QBrush>
#include <QButtonGroup>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

namespace kemsa {

namespace {

// A contacts file is small; anything much larger is no address book, and
// reading it whole would only hold the window up.
constexpr qint64 kMaxContactsFileBytes = 64 * 1024 * 1024;

}  // namespace

ImportPreviewModel::ImportPreviewModel(ContactImport& import, QObject* parent)
    : QAbstractTableModel(parent), import_(import)
{
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent (a row) has no children, and the row count is that of the
    // import's rows.
    return parent.isValid() ? 0 : static_cast<int>(import_.Rows().size());
}

int ImportPreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ImportPreviewModel::IssueText(unsigned issues)
{
    // No issue bits gives the single "normal" text; otherwise each set bit adds its phrase in the
    // order of the checks below, joined by commas, e.g. duplicate plus not-mobile gives two
    // phrases.
    if (issues == 0)
        return ui::Ko("정상");
    QStringList parts;
    if (issues & kImportNoNumber)
        parts << ui::Ko("번호 없음");
    if (issues & kImportDuplicate)
        parts << ui::Ko("중복");
    if (issues & kImportNotMobile)
        parts << ui::Ko("휴대폰 번호 아님");
    if (issues & kImportNameLost)
        parts << ui::Ko("이름에 쓸 수 없는 글자");
    return parts.join(QStringLiteral(", "));
}

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const
{
    // Rows beyond the import's current count yield an empty value instead of indexing past the
    // vector.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ImportRow& row = import_.Rows()[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case LineColumn:
            return row.line;
        case NameColumn:
            // Names are held as CP949 bytes and converted for display; numbers are held as plain
            // std::string.
            return FromCp949(row.name);
        case NumberColumn:
            return QString::fromStdString(row.number);
        case StatusColumn:
            return IssueText(row.issues);
        }
        break;
    case Qt::EditRole:
        if (index.column() == NameColumn)
            return row.sourceName.isEmpty() ? FromCp949(row.name) : row.sourceName;
        break;
    case Qt::ToolTipRole:
        if (index.column() == NumberColumn && !row.sourceNumber.isEmpty())
            return ui::Ko("파일의 번호: ") + row.sourceNumber;
        if (index.column() == NameColumn && (row.issues & kImportNameLost))
            return ui::Ko("파일의 이름: ") + row.sourceName +
                   ui::Ko("\n두 번 눌러 고칠 수 있습니다");
        break;
    case Qt::BackgroundRole:
        // Missing number or duplicate wins over the other issues: those rows get the red tint, and
        // any remaining issue gets the yellow one.
        if (row.issues & (kImportNoNumber | kImportDuplicate))
            return QBrush(QColor(0xf8, 0xd7, 0xd4));
        if (row.issues)
            return QBrush(QColor(0xfb, 0xef, 0xc4));
        break;
    case Qt::ForegroundRole:
        // The tints above are light whatever the style: the text stays dark on them.
        if (row.issues)
            return QBrush(QColor(0x20, 0x20, 0x20));
        break;
    default:
        break;
    }
    return {};
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the column titles have text; the vertical header is hidden by the dialog.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case LineColumn:
        return ui::Ko("줄");
    case NameColumn:
        return ui::Ko("이름");
    case NumberColumn:
        return ui::Ko("번호");
    case StatusColumn:
        return ui::Ko("상태");
    default:
        return {};
    }
}

bool ImportPreviewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only edits of the name column through EditRole are taken, matching flags().
    if (!index.isValid() || index.column() != NameColumn || role != Qt::EditRole)
        return false;
    import_.SetName(static_cast<size_t>(index.row()), value.toString());
    // The whole row is redrawn, not just the name cell, since the status column can change with
    // the new name.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    emit checked();
    return true;
}

Qt::ItemFlags ImportPreviewModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == NameColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

void ImportPreviewModel::SetKnownNumbers(const std::vector<std::string>& numbers)
{
    import_.SetKnownNumbers(numbers);
    // With no rows the range would end at row -1, so no dataChanged is sent; checked() still goes
    // out so the summary stays current.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    emit checked();
}

ContactImportDialog::ContactImportDialog(const std::vector<ContactRow>& rows, Options options,
                                         QWidget* parent)
    : QDialog(parent), options_(std::move(options))
{
    setObjectName(QStringLiteral("ContactImportDialog"));
    setWindowTitle(ui::Ko("연락처 가져오기"));
    // The rows are copied into import_ before the model is made, since the model reads import_
    // through a reference.
    import_.SetRows(rows);
    model_ = new ImportPreviewModel(import_, this);

    FileLabel = new QLabel(this);
    FileLabel->setObjectName(QStringLiteral("FileLabel"));
    // The format, when given, follows the file name in parentheses, e.g. "a.vcf  (vCard)".
    FileLabel->setText(options_.fileName +
                       (options_.format.isEmpty()
                            ? QString()
                            : QStringLiteral("  (") + options_.format + QLatin1Char(')')));
    FileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* targets = new QGridLayout;
    targets->setHorizontalSpacing(6);
    auto* group = new QButtonGroup(this);
    // With a fixed group only a label is shown: the radio buttons, combo and name edit stay null,
    // and ChosenTarget, ChosenGroup and NewGroupName check for that.
    if (!options_.fixedGroup.isEmpty()) {
        auto* label = new QLabel(ui::Ko("그룹: ") + options_.fixedGroup, this);
        label->setObjectName(QStringLiteral("FixedGroupLabel"));
        targets->addWidget(label, 0, 0, 1, 2);
    } else {
        NewGroupRB = new QRadioButton(ui::Ko("새 그룹"), this);
        NewGroupRB->setObjectName(QStringLiteral("NewGroupRB"));
        NewGroupEdit = new QLineEdit(options_.newGroupName, this);
        NewGroupEdit->setObjectName(QStringLiteral("NewGroupEdit"));
        NewGroupEdit->setMaxLength(60);
        ui::RestrictToCp949(NewGroupEdit);
        GroupRB = new QRadioButton(ui::Ko("그룹에 추가"), this);
        GroupRB->setObjectName(QStringLiteral("GroupRB"));
        GroupCB = new QComboBox(this);
        GroupCB->setObjectName(QStringLiteral("GroupCB"));
        GroupCB->addItems(options_.groups);
        MainListRB = new QRadioButton(ui::Ko("주소록에 개인으로"), this);
        MainListRB->setObjectName(QStringLiteral("MainListRB"));
        for (QRadioButton* b : {NewGroupRB, GroupRB, MainListRB})
            group->addButton(b);
        NewGroupRB->setEnabled(options_.offerNewGroup);
        NewGroupEdit->setEnabled(options_.offerNewGroup);
        GroupRB->setEnabled(!options_.groups.isEmpty());
        GroupCB->setEnabled(!options_.groups.isEmpty());
        MainListRB->setEnabled(options_.offerMainList);
        // The first choice checked is the new group when offered, else adding to a group when any
        // exist, else the main list.
        QRadioButton* first = options_.offerNewGroup       ? NewGroupRB
                              : !options_.groups.isEmpty() ? GroupRB
                                                           : MainListRB;
        first->setChecked(true);
        targets->addWidget(NewGroupRB, 0, 0);
        targets->addWidget(NewGroupEdit, 0, 1);
        targets->addWidget(GroupRB, 1, 0);
        targets->addWidget(GroupCB, 1, 1);
        targets->addWidget(MainListRB, 2, 0, 1, 2);
        targets->setColumnStretch(1, 1);
        // buttonToggled fires for the button turned off and the one turned on; acting only on the
        // latter reloads the known numbers once per switch.
        connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool on) {
            if (on)
                TargetChanged();
        });
        // A different combo entry matters only while adding to an existing group.
        connect(GroupCB, &QComboBox::currentIndexChanged, this, [this] {
            if (GroupRB->isChecked())
                TargetChanged();
        });
        // The new group's name does not change the known numbers, only whether the import buttons
        // are enabled.
        connect(NewGroupEdit, &QLineEdit::textChanged, this, &ContactImportDialog::UpdateSummary);
    }

    ImportTable = new QTableView(this);
    ImportTable->setObjectName(QStringLiteral("ImportTable"));
    ImportTable->setModel(model_);
    ImportTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ImportTable->setSelectionMode(QAbstractItemView::SingleSelection);
    ImportTable->setEditTriggers(QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed);
    ImportTable->verticalHeader()->hide();
    ImportTable->verticalHeader()->setDefaultSectionSize(ImportTable->fontMetrics().height() + 6);
    ImportTable->horizontalHeader()->setStretchLastSection(true);
    ImportTable->setWordWrap(false);
    // Column widths are counted in widths of the digit zero, so they grow with the font.
    const int digit = ImportTable->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    ImportTable->setColumnWidth(ImportPreviewModel::LineColumn, digit * 5);
    ImportTable->setColumnWidth(ImportPreviewModel::NameColumn, digit * 16);
    ImportTable->setColumnWidth(ImportPreviewModel::NumberColumn, digit * 14);

    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setWordWrap(true);

    ImportOkBT = new QPushButton(this);
    ImportOkBT->setObjectName(QStringLiteral("ImportOkBT"));
    ImportAllBT = new QPushButton(this);
    ImportAllBT->setObjectName(QStringLiteral("ImportAllBT"));
    CancelBT = new QPushButton(ui::Ko("취소"), this);
    CancelBT->setObjectName(QStringLiteral("CancelBT"));
    // No button takes Enter: it ends the edit of a name, and must never
    // import on the way.
    for (QPushButton* b : {ImportOkBT, ImportAllBT, CancelBT})
        b->setAutoDefault(false);
    connect(ImportOkBT, &QPushButton::clicked, this, [this] { Finish(true); });
    connect(ImportAllBT, &QPushButton::clicked, this, [this] { Finish(false); });
    connect(CancelBT, &QPushButton::clicked, this, &QDialog::reject);
    connect(model_, &ImportPreviewModel::checked, this, &ContactImportDialog::UpdateSummary);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ImportOkBT);
    buttons->addWidget(ImportAllBT);
    buttons->addWidget(CancelBT);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FileLabel);
    layout->addLayout(targets);
    layout->addWidget(ImportTable, 1);
    layout->addWidget(SummaryLabel);
    layout->addLayout(buttons);

    // At least 560 by 420 pixels, larger with big fonts: 72 digits wide and 26 lines high.
    resize(std::max(560, digit * 72), std::max(420, ImportTable->fontMetrics().height() * 26));
    // Loads the known numbers for the initial target; through checked() this also fills the
    // summary and the button texts before the dialog is shown.
    TargetChanged();
}

ContactImportDialog::Target ContactImportDialog::ChosenTarget() const
{
    // A fixed group always counts as the group target; when neither the group nor the main list is
    // checked, the new group is the target.
    if (!options_.fixedGroup.isEmpty() || (GroupRB && GroupRB->isChecked()))
        return Target::Group;
    if (MainListRB && MainListRB->isChecked())
        return Target::MainList;
    return Target::NewGroup;
}

int ContactImportDialog::ChosenGroup() const
{
    // Index 0 when there is no combo, i.e. with a fixed group.
    return GroupCB ? GroupCB->currentIndex() : 0;
}

QString ContactImportDialog::NewGroupName() const
{
    return NewGroupEdit ? NewGroupEdit->text().trimmed() : QString();
}

void ContactImportDialog::TargetChanged()
{
    const Target target = ChosenTarget();
    // Without a knownNumbers callback the import gets an empty list.
    model_->SetKnownNumbers(options_.knownNumbers ? options_.knownNumbers(target, ChosenGroup())
                                                  : std::vector<std::string>{});
}

void ContactImportDialog::UpdateSummary()
{
    const ImportCounts c = import_.Counts();
    QStringList parts;
    parts << ui::Ko("전체 %1명").arg(c.total) << ui::Ko("정상 %1").arg(c.ok);
    if (c.duplicate)
        parts << ui::Ko("중복 %1").arg(c.duplicate);
    if (c.notMobile)
        parts << ui::Ko("휴대폰 번호 아님 %1").arg(c.notMobile);
    if (c.noNumber)
        parts << ui::Ko("번호 없음 %1").arg(c.noNumber);
    if (c.nameLost)
        parts << ui::Ko("이름 확인 %1 (□: 쓸 수 없는 글자, 두 번 눌러 고치기)").arg(c.nameLost);
    SummaryLabel->setText(parts.join(QStringLiteral(" · ")));
    ImportOkBT->setText(ui::Ko("정상 %1명 가져오기").arg(c.ok));
    ImportAllBT->setText(ui::Ko("모두 %1명 가져오기").arg(c.total));
    // A new group needs a non-empty trimmed name: a blank name disables both buttons. Importing
    // only the normal rows further needs at least one such row, e.g. 5 rows all duplicated leave
    // only the import-all button enabled.
    const bool named = ChosenTarget() != Target::NewGroup || !NewGroupName().isEmpty();
    ImportOkBT->setEnabled(named && c.ok > 0);
    ImportAllBT->setEnabled(named && c.total > 0);
}

void ContactImportDialog::Finish(bool onlyOk)
{
    // The records are taken before accept() so the caller can read them once exec() returns.
    records_ = import_.Records(onlyOk);
    accept();
}

namespace ui {

namespace {

ContactFilePickers& Pickers()
{
    // One shared set of pickers, made on first use.
    static ContactFilePickers pickers;
    return pickers;
}

QString DefaultOpen(QWidget* parent)
{
    return QFileDialog::getOpenFileName(
        parent, Ko("연락처 가져오기"), QString(),
        Ko("연락처 (*.csv *.vcf *.txt);;CSV (*.csv *.txt);;vCard (*.vcf);;모든 파일 (*)"));
}

QString DefaultSave(QWidget* parent, const QString& suggestedName)
{
    QString filter;
    QString name =
        QFileDialog::getSaveFileName(parent, Ko("연락처 내보내기"), suggestedName,
                                     QStringLiteral("CSV (*.csv);;vCard (*.vcf)"), &filter);
    // A name typed without a suffix gets one from the chosen filter: ".vcf" for the vCard filter,
    // ".csv" otherwise.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += filter.startsWith(QLatin1String("vCard")) ? QStringLiteral(".vcf")
                                                          : QStringLiteral(".csv");
    return name;
}

}  // namespace

void SetContactFilePickers(ContactFilePickers pickers)
{
    // Each call checks whether open and save are set, so installing empty pickers brings back the
    // Qt dialogs.
    Pickers() = std::move(pickers);
}

std::optional<ContactFile> PickAndReadContacts(QWidget* parent, QString& fileName)
{
    // fileName is set even when reading fails; an empty name means the user cancelled, which
    // returns nothing without a message.
    fileName = Pickers().open ? Pickers().open(parent) : DefaultOpen(parent);
    if (fileName.isEmpty())
        return std::nullopt;
    QString problem;
    ContactFile contacts;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = Ko("파일을 열 수 없습니다: ") + file.errorString();
    } else if (file.size() > kMaxContactsFileBytes) {
        // The size is shown in whole megabytes (bytes shifted right by 20).
        problem = Ko("연락처 파일로 보기에 너무 큽니다 (%1 MB).").arg(file.size() >> 20);
    } else {
        // The file is read whole only after the size check.
        contacts = ReadContactFile(file.readAll());
        // Both a parse error and a file with no contacts count as failures.
        if (!contacts.Ok())
            problem = contacts.error;
        else if (contacts.rows.empty())
            problem = Ko("파일에 연락처가 없습니다.");
    }
    if (problem.isEmpty())
        return contacts;
    qCInfo(lcUi, "the contacts file %s was not imported: %s", qPrintable(fileName),
           qPrintable(problem));
    Beep();
    ShowMessage(parent, Ko("연락처를 가져올 수 없습니다.\r") + QFileInfo(fileName).fileName() +
                            QStringLiteral(": ") + problem);
    return std::nullopt;
}

bool PickAndExportContacts(QWidget* parent, const std::vector<ExportContact>& contacts,
                           const QString& suggestedName)
{
    // An empty list is refused before any picker is opened.
    if (contacts.empty()) {
        Beep();
        ShowMessage(parent, Ko("내보낼 연락처가 없습니다."));
        return false;
    }
    const QString name =
        Pickers().save ? Pickers().save(parent, suggestedName) : DefaultSave(parent, suggestedName);
    if (name.isEmpty())
        return false;
    const bool vcard =
        QFileInfo(name).suffix().compare(QLatin1String("vcf"), Qt::CaseInsensitive) == 0;
    const QByteArray bytes = vcard ? WriteVCardContacts(contacts) : WriteCsvContacts(contacts);
    // Written whole or not at all: a file that was there stays as it was
    // when the write fails.
    QSaveFile file(name);
    // A short write counts as a failure too; commit() replaces the target only when every step
    // succeeded.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    Beep();
    ShowMessage(parent, Ko("연락처를 내보내지 못했습니다.\r") + name + QStringLiteral(": ") +
                            file.errorString());
    return false;
}

}  // namespace ui

}  // namespace kemsa
