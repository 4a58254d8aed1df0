// The main window: the message, its recipients (a person or the ticked
// members of a group, picked from the drop-down) and the send. It is a view
// over the AppCore it owns, which holds the settings, the address book and
// the gateway client.
#pragma once

#include "app/appcore.h"
#include "ui/formstorage.h"

#include <QDateTime>
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;

namespace kemsa {

class GroupMembersModel;
class TInpf;
class TSlidePanel;
class TSmartUpdate;

class TSMSFo : public QMainWindow {
    Q_OBJECT
public:
    // Starts up for the executable at `exePath` (its folder holds the
    // settings and the address book). `machineName` stands in for the
    // computer's name when given.
    explicit TSMSFo(const QString& exePath, std::optional<std::string> machineName = {},
                    QWidget* parent = nullptr);
    ~TSMSFo() override;

    AppCore& Core() { return *core_; }
    const AppCore& Core() const { return *core_; }

    int32_t MaxMessageBytes = 80;  // typing limit of SMemo, in CP949 bytes

    // The drop-down shows the main list's model. SelectSendEntry makes
    // `entry` (an entry of the main list) the target and shows it.
    void SelectSendEntry(const RecipientRecord* entry);

    void SendBTClick();
    void SetBtClick();
    // Asks for the password when sending is locked or none is stored, then
    // sends. Returns the code; `englishText` and `returnedText` as the send
    // operation gives them. `cancelled` is set when the user closed the
    // password prompt: nothing was sent. `sendTime` (yyyymmddhhmm) reserves
    // the delivery for that time; empty sends at once.
    int32_t SendWithPassword(const std::string& message, const std::string& recipients,
                             std::string& englishText, std::string& returnedText,
                             bool* cancelled = nullptr, const std::string& sendTime = {});
    static QString ResultCodeText(int32_t code);
    void ShowStatus(const QString& text);
    QString StatusText() const;
    // Every CR and every LF becomes one blank.
    static std::string FlattenLines(std::string_view text);

    // The memo's length as the typing limit counts it: its CP949 bytes plus 2
    // for the end of every displayed line (wrapped lines count singly); 0 for
    // an empty memo.
    int MemoLength() const;
    // True while a send runs (from the click to its last message).
    bool IsSending() const { return sending_; }

    // The time the next send is reserved for (whole minutes), or an invalid
    // time when it goes at once.
    QDateTime ReservedTime() const;
    // The first full quarter hour after `now`: where a reservation starts.
    static QDateTime NextQuarterHour(const QDateTime& now);

    // The input prompt the password questions use; the application hands in
    // its shared one, else one is made on first need.
    void SetPrompt(TInpf* prompt) { prompt_ = prompt; }
    // An earlier send put back for the user to send again: its message in
    // the memo and its recipients as the send target, ticked in the check
    // list. Nothing is sent until the user sends.
    void PutBackSend(const std::string& message, const std::vector<RecipientRecord>& recipients);
    TInpf* Prompt();

    // The windowed application's update check: refreshes the pushed service
    // settings, fetches, stamps and verifies a newer signed build and hands
    // it to the upgrader, then closes the application.
    void CheckForUpdate();
    // The update component's OnProgramClose: ends the application.
    void SmUPProgramClose();
    // The update component, created by the first check.
    TSmartUpdate* SmUP = nullptr;

    // The caption without the release stamp.
    static QString BaseCaption();

signals:
    // A send ended, whatever came of it (the history shows it now).
    void sendEnded();
    // The setup button passed its lock: the setup dialog is to be shown.
    void setupRequested();
    // A send found no recipient and opened the setup: it is to show its
    // recipients page, when it is shown.
    void setupRecipientsPageRequested();
    // The update timer came due (once per run, never during a send). The
    // application runs CheckForUpdate; window tests count it or leave it.
    void updateCheckDue();

protected:
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void TopPanelResize();
    bool SMemoKeyPress(QObject* watched, QEvent* event);
    void SendNumCBChange(int index);  // the user picked line `index`
    void ShowSendTarget();
    void SendTargetFellBack();
    void UpdatatimerTimer();
    void UpdateCheckComesDue();
    void SetSendControlsEnabled(bool enabled);
    void ReserveCBToggled(bool on);
    void ClearReservation();
    void F2Pressed();
    bool AskPassword(const QString& caption, std::string& answer);
    void ShowSetupForRecipients();

    QWidget* TopPanel = nullptr;
    QPushButton* SendBT = nullptr;
    QComboBox* SendNumCB = nullptr;
    QPushButton* SetBt = nullptr;
    QCheckBox* ReserveCB = nullptr;            // off: the send goes at once
    QWidget* ReservePanel = nullptr;           // shown while ReserveCB is on
    QDateTimeEdit* ReserveTimeEdit = nullptr;  // in ReservePanel
    QPlainTextEdit* SMemo = nullptr;
    QStatusBar* SBar1 = nullptr;
    QLabel* SBar1Panel = nullptr;           // the status bar's one panel
    QToolButton* UpdateCancelBT = nullptr;  // shown while a new build downloads
    TSlidePanel* NumListSP = nullptr;
    QListView* CListB = nullptr;
    GroupMembersModel* checkModel_ = nullptr;
    QTimer* Updatatimer = nullptr;
    ui::FormStorage FormStorage1{QStringLiteral("SMSFORM")};

    std::unique_ptr<AppCore> core_;
    TInpf* prompt_ = nullptr;
    bool sending_ = false;
    QString historyNote_;  // a history failure, said with the next outcome
    bool closeAfterSend_ = false;
    bool updateAfterSend_ = false;
    bool placementRestored_ = false;
};

}  // namespace kemsa
