// The setup dialog: the service account and personal data, the two password
// locks, the main list of recipients and groups, the send statistics, the
// service's pages and the About text. Modeless; created once and hidden
// between uses. It edits the AppCore's main list in place; OK writes the
// account to the settings file and the main list to listinfo.kms.
#pragma once

#include "ui/UserADD.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <utility>

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace kemsa {

class AppCore;
class TInpf;
class TUserListForm;

class TSSetup : public QDialog {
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

    // What the main window does with the setup button: reload the main list,
    // then show the dialog (modeless) in front.
    void OpenDialog();
    // Turns to the recipients page.
    void ShowRecipientsPage();

    // Opens a service page (the main window's OpenServicePage with its web
    // view): kind (ServicePageKind), the user id (or, for kind 999, the
    // address) and the password. Returns the status and the message text. Unset: the page
    // buttons do nothing.
    std::function<std::pair<int, QString>(int kind, const QString& userIdOrAddress,
                                          const QString& password)>
        openServicePage;
    // Puts an HTML notice at the top of the next page the web view loads
    // (its NoticeHtml); the operator's mail page gets one.
    std::function<void(const QString& html)> setNoticeHtml;

    void ShowAccountValues();
    void ReloadMainList();
    void UpdateMainListLabel();
    // Checks and writes the account values; false (nothing written) when the
    // id is too short, the old password was not given or a step failed.
    bool SavePersonalInfo();
    void OpenMainEntry(int k);

    // The main-list operations on this dialog's view (GList).
    void FillMainListBox(QListWidget* box);
    void RefreshMainLine(int k);
    void SelectLastMainLine();
    // Deletes main-list entry k and, with `alsoView`, its line; false when
    // there was no such entry.
    bool DeleteMainEntry(int k, bool alsoView);

    // The main list as an entry dialog owner, redrawing this dialog's lines.
    MainListOwner& MainOwner() { return mainOwner_; }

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
    QListWidget* GList = nullptr;
    QPushButton* adduserBT = nullptr;
    QPushButton* EditUserBT = nullptr;
    QPushButton* DeleteUserBT = nullptr;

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

    QPlainTextEdit* infomemo = nullptr;
    QPushButton* qnabt = nullptr;
    QPushButton* mailSentbt = nullptr;

    QWidget* BtPanel = nullptr;
    QPushButton* CancelBT = nullptr;
    QPushButton* OkBt = nullptr;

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
    void MirrorMainList();
    void GListMouseDown();
    void GListMouseUp();
    void EndDragCursor();
    bool AskOldPassword(const std::string& oldPassword);
    void OpenAccountPage(QPushButton* button, int kind);
    void OpenMakerPage(QPushButton* button, const QString& address);

    AppCore& core_;
    TUserADF& entryDialog_;
    TUserListForm& listWindow_;
    TInpf& prompt_;
    MainListOwner mainOwner_;
    int dragStart_ = -1;
    bool dragCursor_ = false;
    bool centred_ = false;
};

}  // namespace kemsa
