// Contacts in and out of the address book, as the windows offer it: the
// preview of an import, where the user sees every row as it would be stored
// and picks where it goes, and the file pickers and writers around it.
#pragma once

#include "recipients/contactfiles.h"
#include "recipients/contactimport.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace kemsa {

// The rows of an import as a table: the line of the file, the name and the
// number as they will be stored, and what is wrong with the row. The name
// can be edited; the user's name is checked again at once.
class ImportPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { LineColumn, NameColumn, NumberColumn, StatusColumn, ColumnCount };

    explicit ImportPreviewModel(ContactImport& import, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The known numbers changed: every row's state is drawn again.
    void SetKnownNumbers(const std::vector<std::string>& numbers);

    static QString IssueText(unsigned issues);

signals:
    void checked();  // the rows were checked again

private:
    ContactImport& import_;
};

class ContactImportDialog : public QDialog {
    Q_OBJECT
public:
    enum class Target { NewGroup, Group, MainList };

    struct Options {
        QString fileName;      // shown, as the user picked it
        QString format;        // what was read, from ContactFile::format
        QString newGroupName;  // the name a new group starts with
        bool offerNewGroup = true;
        bool offerMainList = true;
        QStringList groups;  // existing groups, in main-list order
        // When set, the only target: the group a list window shows.
        QString fixedGroup;
        // The numbers already in a target (`group`: index into `groups`).
        std::function<std::vector<std::string>(Target target, int group)> knownNumbers;
    };

    ContactImportDialog(const std::vector<ContactRow>& rows, Options options,
                        QWidget* parent = nullptr);

    Target ChosenTarget() const;
    int ChosenGroup() const;  // index into Options::groups
    QString NewGroupName() const;
    // The entries the pressed button took: the rows without an issue, or all.
    const std::vector<RecipientRecord>& Records() const { return records_; }
    const ContactImport& Import() const { return import_; }

private:
    void TargetChanged();
    void UpdateSummary();
    void Finish(bool onlyOk);

    Options options_;
    ContactImport import_;
    ImportPreviewModel* model_ = nullptr;
    std::vector<RecipientRecord> records_;

    QLabel* FileLabel = nullptr;
    QRadioButton* NewGroupRB = nullptr;
    QLineEdit* NewGroupEdit = nullptr;
    QRadioButton* GroupRB = nullptr;
    QComboBox* GroupCB = nullptr;
    QRadioButton* MainListRB = nullptr;
    QTableView* ImportTable = nullptr;
    QLabel* SummaryLabel = nullptr;
    QPushButton* ImportOkBT = nullptr;
    QPushButton* ImportAllBT = nullptr;
    QPushButton* CancelBT = nullptr;
};

namespace ui {

// The file pickers of import and export. Tests hand in their own.
struct ContactFilePickers {
    // The file to import, or empty.
    std::function<QString(QWidget* parent)> open;
    // The file to export to, or empty; the name's extension (.vcf) picks vCard.
    std::function<QString(QWidget* parent, const QString& suggestedName)> save;
};
void SetContactFilePickers(ContactFilePickers pickers);

// Lets the user pick a contacts file and reads it. A file that cannot be
// read, or holds no contacts, is said in a message (after a beep) and gives
// nothing. `fileName` is the picked file.
std::optional<ContactFile> PickAndReadContacts(QWidget* parent, QString& fileName);

// Lets the user pick a file and writes `contacts` to it (CSV, or vCard for a
// .vcf name) in one piece. False when nothing was written: cancelled, or a
// failure, which is said in a message.
bool PickAndExportContacts(QWidget* parent, const std::vector<ExportContact>& contacts,
                           const QString& suggestedName);

}  // namespace ui

}  // namespace kemsa
