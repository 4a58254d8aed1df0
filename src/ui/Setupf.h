// The setup dialog: the service account and personal data, the two password
// locks, the main list of recipients and groups, the send statistics, the
// service's pages and the About text. Modeless; created once and hidden
// between uses. It edits a copy of the main list, which OK writes to
// listinfo.kms and makes the main list, and Cancel drops; OK also writes the
// account to the settings file.
#pragma once

#include "recipients/mainlistmodel.h"
#include "ui/UserADD.h"

#include <QDialog>
#include <QString>

#include <string>

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace kemsa {

class AppCore;
class GroupList;
class TInpf;
class TUserListForm;

// What the page buttons get back from the service page they asked for.
struct ServicePageOutcome {
    bool handled = false;  // someone opened (or tried to open) the page
    int result = 0;        // 1 shown; -2 account rejected; -3 network; else the message
    QString message;
};

class TSSetup : public QDialog, public EntryOwner {
    Q_OBJECT
public:
    // Works on `core`; opens `entryDialog` for additions and edits of the main
    // list, `listWindow` for a group's members (whose line it redraws when the
    // window reports a change), and asks with `prompt`. All must outlive the
    // dialog. Fills the account values and the main list; the personal page
    // is active.
    TSSetup(AppCore& core, TUserADF& entryDialog, TUserListForm& listWindow, TInpf& prompt,
            QWidget* parent = nullptr);
    ~TSSetup() override;

    // What the main window does with the setup button: a hidden dialog takes
    // a fresh copy of the main list to edit and is shown (modeless); a shown
    // one comes to the front with its edits.
    void OpenDialog();
    // Turns to the recipients page.
    void ShowRecipientsPage();
    // Turns to the recipients page when the dialog is shown.
    void ShowRecipientsPageIfShown();

    void ShowAccountValues();
    // The copy this dialog edits is made again from the main list.
    void ReloadMainList();
    void UpdateMainListLabel();
    // Checks and writes the account values; false (nothing written) when the
    // id is too short, the old password was not given or a step failed.
    bool SavePersonalInfo();
    void OpenMainEntry(int k);

    // The main-list operations on the copy this dialog edits.
    void RefreshMainLine(int k);
    void SelectLastMainLine();
    bool DeleteMainEntry(int k);
    // The copy of the main list this dialog edits (what its list shows).
    const MainListModel& WorkingList() const { return working_; }

    // EntryOwner: the entry dialog works on the copy this dialog edits.
    int EntryCount() const override { return working_.Count(); }
    int AddEntry(const RecipientRecord& record) override { return working_.Add(record); }
    RecipientRecord* EntryAt(int k) override { return working_.Get(k); }
    void RefreshLine(int k) override { RefreshMainLine(k); }
    void SelectLastLine() override { SelectLastMainLine(); }
    uint64_t Generation() const override { return working_.Generation(); }
    EntryListNotifier* Notifier() override { return &notifier_; }

    void OkBtClick();
    void CancelBTClick();
    void SclrBtClick();
    void adduserBTClick();
    void EditUserBTClick();
    void DeleteUserBTClick();
    void GListDblClick();
    void GaipBTClick();
    void UserIChangeBTClick();
    void SmsResultBtClick();
    void YoGumBTClick();
    void qnabtClick();
    void mailSentbtClick();
    // Contacts from a file, after the user saw them in the preview: into a
    // new group (its file is written at once, its entry joins this dialog's
    // list), a group of the list, or this dialog's list as persons.
    void ImportBTClick();
    // The persons of this dialog's list, or the members of the selected
    // group, to a CSV or vCard file.
    void ExportMainList();
    void ExportSelectedGroup();

signals:
    // A group's file was written here: its count and, when it is the send
    // target, its members are read again.
    void groupFileWritten(const QString& file);
    // 보낸 문자: the history window is asked for.
    void historyRequested();
    // A page button asks for a service page: kind (ServicePageKind), the
    // user id (or, for kind 999, the address) and the password. A receiver
    // connected directly opens it and fills `outcome`; with none, the
    // buttons do nothing.
    void servicePageRequested(int kind, const QString& userIdOrAddress, const QString& password,
                              kemsa::ServicePageOutcome* outcome);
    // An HTML notice for the top of the next page the web view loads (the
    // operator's mail page gets one).
    void noticeHtmlRequested(const QString& html);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    QWidget* BuildPersonalPage();
    QWidget* BuildRecipientsPage();
    QWidget* BuildRecordPage();
    QWidget* BuildAboutPage();
    bool MainListKey(QKeyEvent* event);
    int SelectedLine() const;
    void SelectLine(int line);
    void GListMouseDown();
    void GListMouseUp();
    void EndDragCursor();
    bool AskOldPassword(const std::string& oldPassword);
    ServicePageOutcome RequestPage(int kind, const QString& userIdOrAddress,
                                   const QString& password);
    void OpenAccountPage(QPushButton* button, int kind);
    void OpenMakerPage(QPushButton* button, const QString& address);
    // The members of `group`: the list its window shows (with the user's
    // unsaved edits), or else `fresh` opened on the group's file.
    GroupList& GroupMembers(const RecipientRecord& group, GroupList& fresh);

    QTabWidget* infoPage = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* Infotab = nullptr;

    QLabel* Label4 = nullptr;
    QLineEdit* smsidtext = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* smspwtext = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* handpnumtext = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* EmailEdit = nullptr;
    QPushButton* GaipBT = nullptr;
    QPushButton* UserIChangeBT = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* Checkb1 = nullptr;
    QCheckBox* CheckB2 = nullptr;

    QWidget* MainPanel = nullptr;
    QLabel* GLabel = nullptr;
    QListView* GList = nullptr;
    QPushButton* adduserBT = nullptr;
    QPushButton* EditUserBT = nullptr;
    QPushButton* DeleteUserBT = nullptr;
    QPushButton* ImportBT = nullptr;
    QPushButton* ExportBT = nullptr;

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* LastSendLabel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* SendClabel = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* SendGunLabel = nullptr;
    QPushButton* SclrBt = nullptr;
    QPushButton* SmsResultBt = nullptr;
    QPushButton* YoGumBT = nullptr;
    QPushButton* HistoryBT = nullptr;

    QPlainTextEdit* infomemo = nullptr;
    QPushButton* qnabt = nullptr;
    QPushButton* mailSentbt = nullptr;

    QWidget* BtPanel = nullptr;
    QPushButton* CancelBT = nullptr;
    QPushButton* OkBt = nullptr;

    AppCore& core_;
    TUserADF& entryDialog_;
    TUserListForm& listWindow_;
    TInpf& prompt_;
    MainListModel working_;
    EntryListNotifier notifier_;
    int dragStart_ = -1;
    bool dragCursor_ = false;
    bool centred_ = false;
};

}  // namespace kemsa
