// The entry dialog: adds a person or a group to the main list, adds a person
// to a group's user list, or edits the name and number (or list file) of an
// existing entry. Modeless: its OK button does the work.
#pragma once

#include "recipients/record.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace kemsa {

// Tells an entry dialog that the list it works on changed; the dialog then
// compares the owner's Generation() with the one it recorded.
class EntryListNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void listChanged();
};

// The list an entry dialog works on: the main list or the user list of a
// list window. Positions are 1-based.
class EntryOwner {
public:
    virtual ~EntryOwner() = default;
    virtual int EntryCount() const = 0;
    // Appends a copy; returns the new count.
    virtual int AddEntry(const RecipientRecord& record) = 0;
    // Entry k, or nullptr.
    virtual RecipientRecord* EntryAt(int k) = 0;
    // The view's line of entry k is redrawn (and added when missing).
    virtual void RefreshLine(int k) = 0;
    virtual void SelectLastLine() = 0;
    // Changes whenever entries move or are removed (load, delete, move,
    // clear): a position or handle taken before is stale once it differs.
    virtual uint64_t Generation() const = 0;
    // Emits listChanged() when the list may have changed; nullptr when the
    // owner cannot tell.
    virtual EntryListNotifier* Notifier() { return nullptr; }
};

class TUserADF : public QDialog {
    Q_OBJECT
public:
    explicit TUserADF(const QString& exeDir, QWidget* owner = nullptr);

    // Add mode (`newEntry`): empties the texts, both kinds may be chosen,
    // person first. Edit mode: shows `record` (an entry of `owner` at
    // `position`) and locks its kind; without a record nothing more happens.
    // Shows the dialog (modeless) and focuses the name.
    void OpenEntry(EntryOwner* owner, int position, bool newEntry, RecipientRecord* record);
    void SetEntryKind(int kind);
    void LockEntryKind(int kind);
    void OkBtClick();

    // The file picker of the "File:" button: given the dialog and the folder
    // to start in, returns the chosen path (empty when nothing was chosen).
    // Tests replace it.
    using FilePicker = std::function<QString(QWidget* parent, const QString& folder)>;
    void SetFilePicker(FilePicker picker) { pickFile_ = std::move(picker); }
    QString PickerFolder() const { return pickerFolder_; }

    EntryOwner* Owner() const { return owner_; }
    bool IsNewEntry() const { return new_; }
    int Kind() const { return kind_; }

private:
    void UpdateNumberNote();
    void ddbtClick();
    // A person's number must hold a digit: false (with a message, the dialog
    // left open with what was typed) when it holds none.
    bool EntryIsComplete();

    QLabel* Label1 = nullptr;
    QLineEdit* NameEdit = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* PRB = nullptr;
    QRadioButton* GRB = nullptr;
    QLabel* SubLabel = nullptr;
    // Under a person's number: what it is sent as, or that it is no mobile
    // number (a warning only: a gateway may still take it).
    QLabel* NumberNote = nullptr;
    QLineEdit* NumEdit = nullptr;
    QPushButton* ddbt = nullptr;
    QPushButton* OkBt = nullptr;
    QPushButton* CancelBT = nullptr;

    void WatchOwner(EntryOwner* owner);
    void OwnerListChanged();
    bool HandleStillValid();

    QString exeDir_;
    QString pickerFolder_;
    FilePicker pickFile_;

    EntryOwner* owner_ = nullptr;
    QPointer<EntryListNotifier> watched_;
    QMetaObject::Connection listConn_, goneConn_;
    bool new_ = false;
    int position_ = 0;
    RecipientRecord* handle_ = nullptr;
    uint64_t generation_ = 0;
    int kind_ = kKindPerson;
};

}  // namespace kemsa
