// The recipient list window: edits the user list of one group (its members
// with their marks), saved with OK. One instance is shown from the setup
// dialog; the main window keeps its send-target group in a GroupList of its
// own and may use FillUserListBox on its check list.
#pragma once

#include "recipients/grouplist.h"
#include "ui/UserADD.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kemsa {

class TUserListForm : public QWidget, public EntryOwner {
    Q_OBJECT
public:
    // Over a group list of its own.
    explicit TUserListForm(const QString& exeDir, QWidget* parent = nullptr);
    // Over `list`, which must outlive the window.
    explicit TUserListForm(GroupList& list, QWidget* parent = nullptr);
    ~TUserListForm() override;

    GroupList& List() { return *list_; }
    const GroupList& List() const { return *list_; }

    // Binds to the user-list file of `record` (main-list `position`; 0 when it
    // does not belong to the setup dialog), beeps when that file is missing,
    // and fills the check list. With `show` the stored placement is restored
    // and the window shown (modeless). A null record only sets the position
    // (and shows). Returns whether the group's file existed (false without a
    // record).
    bool OpenGroup(int position, const RecipientRecord* record, bool show);

    // Clears `box`, adds one checkable line per member with its mark, then
    // UpdateListLabel; returns whether `box` has lines.
    bool FillUserListBox(QListWidget* box);
    // Its own list shows the members again (after they were added elsewhere).
    void ShowMembers();
    void RefreshUserLine(int k);
    void SelectLastUserLine();
    int AddUserEntry(const RecipientRecord& record);
    // Deletes member k (and its line when `alsoView`); false when there was none.
    bool DeleteUserEntry(int k, bool alsoView);
    void ClearUserList();
    void UpdateListLabel();

    // The entry dialog "추가" and "수정" open; one is created on first need
    // unless the application hands in its shared one.
    void SetEntryDialog(TUserADF* dialog) { entryDialog_ = dialog; }
    TUserADF* EntryDialog();

    // EntryOwner: the dialog works on this window's user list.
    int EntryCount() const override;
    int AddEntry(const RecipientRecord& record) override { return AddUserEntry(record); }
    RecipientRecord* EntryAt(int k) override;
    void RefreshLine(int k) override { RefreshUserLine(k); }
    void SelectLastLine() override { SelectLastUserLine(); }
    uint64_t Generation() const override { return list_->Generation(); }
    EntryListNotifier* Notifier() override { return notifier_; }

    void adduserBTClick();
    void EditUserBTClick();
    void DeleteUserBTClick();
    void OkBtClick();
    void CancelBTClick();
    // Contacts from a file join the list after the user saw them in the
    // preview; like the other edits they are written by Ok.
    void ImportBTClick();
    // The members as the list shows them, to a CSV or vCard file.
    void ExportBTClick();

signals:
    // The group's file was written (its member count may have changed).
    void groupFileSaved(const QString& file);
    // Window placement (section "UserListForm" of the settings file): asked
    // to be restored when OpenGroup shows the window, stored when a visible
    // window closes. Connected directly.
    void placementRestoreRequested(QWidget* window);
    void placementStoreRequested(const QWidget* window);
    // The setup dialog's line of the group at main-list `position` is to be
    // redrawn (its member count may have changed).
    void mainLineChanged(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();
    void PlaceButtons();
    int SelectedLine() const;
    void ItemChanged(QListWidgetItem* item);
    void MouseDown();
    void MouseUp(const QPoint& at);
    void EndDragCursor();

    QLabel* GLabel = nullptr;
    QListWidget* USList = nullptr;
    QPushButton* adduserBT = nullptr;
    QPushButton* EditUserBT = nullptr;
    QPushButton* DeleteUserBT = nullptr;
    QPushButton* ImportBT = nullptr;
    QPushButton* ExportBT = nullptr;
    QWidget* BtPanel = nullptr;
    QPushButton* CancelBT = nullptr;
    QPushButton* OkBt = nullptr;

    std::unique_ptr<GroupList> ownList_;
    GroupList* list_ = nullptr;
    EntryListNotifier* notifier_ = nullptr;
    TUserADF* entryDialog_ = nullptr;
    int position_ = 0;              // the group's main-list position, 0 for none
    bool placementActive_ = false;  // only a shown window stores its placement
    int dragStart_ = -1;
    bool dragCursor_ = false;
    bool filling_ = false;  // lines being set by the window, not checked by the user
};

}  // namespace kemsa
