// The main window driven through its widgets: the send flow against the
// gateway simulator, the typing limit, F2, the guard against a second send,
// the drop-down with its check list, the setup lock, the list width and the
// window placement.
#include "gui/guitest.h"
#include "gui/mainwindowfixture.h"
#include "support/gatewaysim.h"
#include "support/httprecorder.h"
#include "support/testpublisher.h"

#include "core/myutill.h"
#include "core/settings.h"
#include "gateway/xroshot.h"
#include "recipients/grouplist.h"
#include "ui/InputBX.h"
#include "ui/SMSform.h"
#include "ui/uikit.h"
#include "widgets/SlidePan.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <memory>
#include <optional>

using namespace kemsa;
using namespace kemsa::guitest;
using kemsa::test::GatewaySim;

namespace {

// The window over the sample address book with the account stored, its
// gateway `sim` waited for up to `replyWaitMs`, and "hello" typed.
std::unique_ptr<TSMSFo> OpenWithMessageFor(const AppFolder& folder, const GatewaySim& sim,
                                           int replyWaitMs)
{
    // StoreAccount gets a default Account and the simulator's port, so the window sends to that
    // simulator.
    StoreAccount(folder, Account{}, sim.Port());
    auto w = OpenWindow(folder);
    // ReplyWaitMs is set on the gateway client after the window opens and before any send, so the
    // stall tests end within a short wait.
    w->Core().GatewayClient->ReplyWaitMs = replyWaitMs;
    Type(Child<QPlainTextEdit>(w, "SMemo"), QStringLiteral("hello"));
    return w;
}

// Shown for an empty account, whatever the memo holds; see refusesBeforeSending.
const char* const kNoAccount =
    "사용자 정보를 입력하세요\r\r회원등록을 하지않았다면 먼저 신규가입을 하세요";
// Shown when no recipient can be used: for a two-character account and for a six-digit typed
// number in these tests.
const char* const kNoRecipient =
    "수신자 목록이 지정되지 않았습니다.\r\r설정에서 수신자를 등록하세요!";
// Shown when the login check after a failed send also fails.
const char* const kLoginFailed =
    "사용자 정보 또는 암호가 틀리거나 인터넷에 연결할수 없습니다\r"
    "사용자정보를 입력하지 않았다면 설정에서 사용자정보를 먼저 입력하세요";

}  // namespace

// Each slot opens its own window over a fresh AppFolder. Gateway slots start a GatewaySim and
// store its port with the account before opening the window.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::ApplyKoreanFont();
        // The hook is installed once for the whole class and counts every beep. init zeroes the
        // count, so each slot's beep assertions cover only its own actions.
        ui::SetBeepHook([this] { ++beeps_; });
    }
    void init() { beeps_ = 0; }
    void cleanupTestCase() { ui::SetBeepHook({}); }

    void startUpShowsTheAddressBookAndTheStoredWidth();
    void pickingEntriesSwitchesTheTarget();
    void sendsToAPerson_data();
    void sendsToAPerson();
    void sendsToTheTickedMembersOfAGroup();
    void typedNumberWithoutAddressBook_data();
    void typedNumberWithoutAddressBook();
    void refusesBeforeSending_data();
    void refusesBeforeSending();
    void sendLockAsksForThePassword_data();
    void sendLockAsksForThePassword();
    void failedSendShowsItsCode_data();
    void failedSendShowsItsCode();
    void memoLimitCountsBytesAndLineEnds();
    void memoLimitCountsWrappedLines();
    void memoRefusesCharactersWithoutCp949Form();
    void secondSendCannotStartDuringASend();
    void silentGatewayIsANetworkFailureAndTheWindowStaysLive();
    void closeDuringASendClosesOnceItEnded();
    void updateCheckDueDuringASendWaitsForIt();
    void setupButtonLock_data();
    void setupButtonLock();
    void placementIsStoredOnCloseAndRestoredOnShow();
    void placementRestoreCases_data();
    void placementRestoreCases();
    void updateCheckShowsItsProgressInTheStatusBar();
    void buildDownloadCanBeCancelledFromTheStatusBar();
    void newerBuildThatCannotBeInstalledHereIsOnlyAnnounced_data();
    void newerBuildThatCannotBeInstalledHereIsOnlyAnnounced();

private:
    int beeps_ = 0;
};

void MainWindowTest::startUpShowsTheAddressBookAndTheStoredWidth()
{
    AppFolder folder(true);
    // 120 is stored before the window opens; the panel must come up at that width.
    WriteIniValue(folder.Settings(), "info", "listwidth", "120");
    {
        auto w = OpenWindow(folder);
        QCOMPARE(w->windowTitle(), QStringLiteral("rize V[20240305]"));
        QCOMPARE(Child<QPushButton>(w, "SendBT")->text(), U("전송"));
        QCOMPARE(Child<QPushButton>(w, "SendBT")->toolTip(), U("문자전송(단축키 F2)"));
        QCOMPARE(Child<QPushButton>(w, "SetBt")->text(), U("설정"));
        // SetBt must end three pixels inside TopPanel's right edge, and the drop-down three pixels
        // left of SetBt.
        QCOMPARE(Child<QPushButton>(w, "SetBt")->geometry().right(),
                 Child<QWidget>(w, "TopPanel")->width() - 3);
        QCOMPARE(Child<QComboBox>(w, "SendNumCB")->geometry().right(),
                 Child<QPushButton>(w, "SetBt")->x() - 3);

        // The sample main list: a group, then two persons (a nameless entry is skipped).
        QCOMPARE(Child<QComboBox>(w, "SendNumCB")->count(), 3);
        // Combo index 0 maps to main entry 1. Main entries are numbered from 1, one more than the
        // combo index.
        QCOMPARE(Child<QComboBox>(w, "SendNumCB")->currentIndex(), 0);
        QVERIFY(Child<QComboBox>(w, "SendNumCB")->currentText().startsWith(U("<친구들>")));
        QCOMPARE(w->Core().SendTargetRef, w->Core().GetMainEntry(1));
        // The group's members with their stored marks, in the panel of the stored width.
        QVERIFY(Child<TSlidePanel>(w, "NumListSP")->isVisible());
        QCOMPARE(Child<TSlidePanel>(w, "NumListSP")->width(), 120);
        QCOMPARE(Rows(Child<QListView>(w, "CListB")), 4);
        QCOMPARE(LineText(Child<QListView>(w, "CListB"), 0), U("김철수 (010-1111-2222)"));
        // Only the first and third members start ticked, matching the stored marks.
        QCOMPARE(Checks(Child<QListView>(w, "CListB")), (QList<bool>{true, false, true, false}));

        // The update timer runs its check once.
        QCOMPARE(Child<QTimer>(w, "Updatatimer")->interval(), 2000);
        QVERIFY(Child<QTimer>(w, "Updatatimer")->isActive());
        int checks = 0;
        QObject::connect(w.get(), &TSMSFo::updateCheckDue, [&checks] { ++checks; });
        Child<QTimer>(w, "Updatatimer")->setInterval(1);
        QTRY_COMPARE(checks, 1);
        QVERIFY(!Child<QTimer>(w, "Updatatimer")->isActive());

        // Dragging the panel's handle 30 pixels to the left widens the list.
        QWidget* handle = Child<TSlidePanel>(w, "NumListSP")->Handle();
        // The press is 3 pixels into the handle. Moving 30 pixels left widens the panel from 120
        // to 150, and the block's end stores 150.
        const QPoint grab(3, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, grab);
        QTest::mouseMove(handle, grab - QPoint(30, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grab - QPoint(30, 0));
        QCOMPARE(Child<TSlidePanel>(w, "NumListSP")->width(), 150);
    }
    QCOMPARE(ReadIniValue(folder.Settings(), "info", "listwidth", ""), "150");
}

void MainWindowTest::pickingEntriesSwitchesTheTarget()
{
    AppFolder folder(true);
    auto w = OpenWindow(folder);
    QCOMPARE(Checks(Child<QListView>(w, "CListB")), (QList<bool>{true, false, true, false}));

    // A tick is the model's mark at once.
    ClickCheck(Child<QListView>(w, "CListB"), 1);
    QCOMPARE(Checks(Child<QListView>(w, "CListB")), (QList<bool>{true, true, true, false}));
    QVERIFY(w->Core().GroupListWindow->Mark(2));

    // Picking the group again changes nothing: the ticks stay.
    PickLine(Child<QComboBox>(w, "SendNumCB"), 0);
    QCOMPARE(Checks(Child<QListView>(w, "CListB")), (QList<bool>{true, true, true, false}));

    // A person hides the panel.
    PickLine(Child<QComboBox>(w, "SendNumCB"), 1);
    // Combo index 1 is main entry 2, a person, so the panel hides.
    QCOMPARE(w->Core().SendTargetRef, w->Core().GetMainEntry(2));
    QVERIFY(!Child<TSlidePanel>(w, "NumListSP")->isVisible());

    // Typing into the drop-down picks nothing.
    Child<QComboBox>(w, "SendNumCB")->lineEdit()->selectAll();
    // Editing the drop-down's text leaves the send target on entry 2.
    Type(Child<QComboBox>(w, "SendNumCB")->lineEdit(), QStringLiteral("0107777"));
    QCOMPARE(w->Core().SendTargetRef, w->Core().GetMainEntry(2));

    // The group again: loaded anew, with the marks of its file.
    PickLine(Child<QComboBox>(w, "SendNumCB"), 0);
    QVERIFY(Child<TSlidePanel>(w, "NumListSP")->isVisible());
    QCOMPARE(Checks(Child<QListView>(w, "CListB")), (QList<bool>{true, false, true, false}));
}

void MainWindowTest::sendsToAPerson_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("defaultTimings");
    // Only the button row uses the default gateway timings; the F2 rows use the short ones.
    QTest::newRow("button, default gateway timings") << "button" << true;
    QTest::newRow("F2 in the memo") << "memo" << false;
    QTest::newRow("F2 in the drop-down") << "drop-down" << false;
}

void MainWindowTest::sendsToAPerson()
{
    QFETCH(QString, trigger);
    QFETCH(bool, defaultTimings);
    GatewaySim sim;
    QVERIFY(sim.ok());
    AppFolder folder(true);
    StoreAccount(folder, Account{}, sim.Port());
    // The timings choice lets one row send with the default gateway timings.
    auto w = OpenWindow(folder, defaultTimings ? Timings::Default : Timings::Short);
    // Combo index 1 is the person 홍길동, whose stored number 010-1234-5678 goes out without dashes.
    PickLine(Child<QComboBox>(w, "SendNumCB"), 1);
    QVERIFY(!Child<TSlidePanel>(w, "NumListSP")->isVisible());
    Child<QPlainTextEdit>(w, "SMemo")->setFocus();
    Type(Child<QPlainTextEdit>(w, "SMemo"), U("안녕하세요"));

    if (trigger == QLatin1String("button")) {
        QTest::mouseClick(Child<QPushButton>(w, "SendBT"), Qt::LeftButton);
    } else {
        QWidget* focus = trigger == QLatin1String("memo")
                             ? static_cast<QWidget*>(Child<QPlainTextEdit>(w, "SMemo"))
                             : Child<QComboBox>(w, "SendNumCB");
        focus->setFocus();
        // F2 goes to whichever widget holds focus after setFocus, which for the drop-down need not
        // be the combo itself. The shortcut is checked where the key really arrives.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    }

    // The send is complete when the click or key returns: the status and one submit record are
    // already there.
    QCOMPARE(w->StatusText(), U("전송완료"));
    const auto submits = sim.Records(QStringLiteral("submit"));
    QCOMPARE(submits.size(), size_t(1));
    QCOMPARE(RecordText(submits[0], "recipients"), U("홍길동:01012345678;"));
    QCOMPARE(submits[0].value(QLatin1String("count")).toInt(), 1);
    QCOMPARE(RecordText(submits[0], "message"), U("안녕하세요"));
    // These are the default Account values StoreAccount writes: callback number, account name and
    // login password.
    QCOMPARE(RecordText(submits[0], "callback"), QStringLiteral("01099998888"));
    QCOMPARE(RecordText(submits[0], "account"), QStringLiteral("tester"));
    QCOMPARE(RecordText(sim.Records(QStringLiteral("login"))[0], "password"),
             QStringLiteral("pw1234"));
    QCOMPARE(Child<QPlainTextEdit>(w, "SMemo")->toPlainText(),
             U("안녕하세요"));  // the memo keeps its text
    QCOMPARE(beeps_, 0);
}

void MainWindowTest::sendsToTheTickedMembersOfAGroup()
{
    GatewaySim sim;
    QVERIFY(sim.ok());
    AppFolder folder(true);
    StoreAccount(folder, Account{}, sim.Port());
    // The counters start at 5 and 10, and SENDTIME at a value no send would write, so the changes
    // below can be traced.
    WriteIniValue(folder.Settings(), "INFO", "TOTALSEND1", "5");
    WriteIniValue(folder.Settings(), "INFO", "TOTALSEND2", "10");
    WriteIniValue(folder.Settings(), "INFO", "SENDTIME", "earlier");
    auto w = OpenWindow(folder);

    // Stored marks: first and third. Untick the first, tick the second.
    ClickCheck(Child<QListView>(w, "CListB"), 0);
    ClickCheck(Child<QListView>(w, "CListB"), 1);
    QCOMPARE(Checks(Child<QListView>(w, "CListB")), (QList<bool>{false, true, true, false}));
    Child<QPlainTextEdit>(w, "SMemo")->setFocus();
    Type(Child<QPlainTextEdit>(w, "SMemo"), U("첫 줄\n둘째 줄"));
    QTest::keyClick(Child<QPlainTextEdit>(w, "SMemo"), Qt::Key_F2);

    QCOMPARE(w->StatusText(), U("전송완료"));
    const auto submits = sim.Records(QStringLiteral("submit"));
    QCOMPARE(submits.size(), size_t(1));
    // Only the ticked members are sent, in list order, with dashes removed: 010-3333-4444 becomes
    // 01033334444.
    QCOMPARE(RecordText(submits[0], "recipients"), U("이영희:01033334444;똠방각하:0195556666;"));
    QCOMPARE(submits[0].value(QLatin1String("count")).toInt(), 2);
    // The line break goes out as two blanks.
    QCOMPARE(RecordText(submits[0], "message"), U("첫 줄  둘째 줄"));
    // TOTALSEND1 grows by one per send (5 to 6). TOTALSEND2 grows by the number of recipients (10
    // to 12). The core's SendCount and RecipientCount hold the same totals.
    QCOMPARE(folder.Info("TOTALSEND1"), "6");
    QCOMPARE(folder.Info("TOTALSEND2"), "12");
    QVERIFY(folder.Info("SENDTIME") != "earlier" && !folder.Info("SENDTIME").empty());
    QCOMPARE(w->Core().SendCount, 6);
    QCOMPARE(w->Core().RecipientCount, 12);
}

void MainWindowTest::typedNumberWithoutAddressBook_data()
{
    QTest::addColumn<QString>("typed");
    // An empty sentTo means the send is refused before any request.
    QTest::addColumn<QString>("sentTo");  // empty: nothing is sent
    // "123-4567" is sent as 1234567 under the name 수신자, while six digits are refused.
    QTest::newRow("seven digits") << "123-4567" << U("수신자:1234567;");
    QTest::newRow("six digits") << "123456" << QString();
}

void MainWindowTest::typedNumberWithoutAddressBook()
{
    QFETCH(QString, typed);
    QFETCH(QString, sentTo);
    GatewaySim sim;
    QVERIFY(sim.ok());
    // AppFolder(false) opens with no address book, so the drop-down shows its prompt text and the
    // panel stays hidden.
    AppFolder folder(false);
    StoreAccount(folder, Account{}, sim.Port());
    auto w = OpenWindow(folder);
    int setupOpened = 0;
    int recipientsPage = 0;
    QObject::connect(w.get(), &TSMSFo::setupRequested, [&] { ++setupOpened; });
    QObject::connect(w.get(), &TSMSFo::setupRecipientsPageRequested, [&] { ++recipientsPage; });
    QCOMPARE(Child<QComboBox>(w, "SendNumCB")->currentText(), U("설정에서 전화번호 등록하세요"));
    QVERIFY(!Child<TSlidePanel>(w, "NumListSP")->isVisible());

    // Select-all first, so the typed number replaces the prompt text instead of being appended to
    // it.
    Child<QComboBox>(w, "SendNumCB")->lineEdit()->selectAll();
    Type(Child<QComboBox>(w, "SendNumCB")->lineEdit(), typed);
    Type(Child<QPlainTextEdit>(w, "SMemo"), QStringLiteral("hello"));
    Modals modals;
    QTest::mouseClick(Child<QPushButton>(w, "SendBT"), Qt::LeftButton);

    const auto submits = sim.Records(QStringLiteral("submit"));
    if (sentTo.isEmpty()) {
        // A refused number shows kNoRecipient and opens setup on its recipients page with one
        // beep. The simulator records nothing, not even a login.
        QCOMPARE(modals.messages, QStringList{Shown(kNoRecipient)});
        QCOMPARE(setupOpened, 1);
        QCOMPARE(recipientsPage, 1);
        QCOMPARE(beeps_, 1);
        QVERIFY(sim.Records().empty());
    } else {
        QVERIFY(modals.messages.isEmpty());
        QCOMPARE(submits.size(), size_t(1));
        QCOMPARE(RecordText(submits[0], "recipients"), sentTo);
        QCOMPARE(w->StatusText(), U("전송완료"));
        // TOTALSEND2 had no stored value, and one recipient makes it 1.
        QCOMPARE(folder.Info("TOTALSEND2"), "1");
    }
}

void MainWindowTest::refusesBeforeSending_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("message");  // empty: none shown
    QTest::addColumn<int>("recipientsPage");
    // Without an account the account message comes first, whatever the memo holds.
    QTest::newRow("no account") << ""
                                << "   " << Shown(kNoAccount) << 0;
    // A two-character account is refused with the recipient message and the recipients page.
    QTest::newRow("two-character account") << "ab"
                                           << "hello" << Shown(kNoRecipient) << 1;
    // A memo of blanks and a newline is refused with a beep only: no message and no setup.
    QTest::newRow("blank memo") << "tester"
                                << " \n  " << QString() << 0;
}

void MainWindowTest::refusesBeforeSending()
{
    QFETCH(QString, account);
    QFETCH(QString, memo);
    QFETCH(QString, message);
    QFETCH(int, recipientsPage);
    GatewaySim sim;
    QVERIFY(sim.ok());
    AppFolder folder(true);
    Account stored;
    stored.id = account.toStdString();
    StoreAccount(folder, stored, sim.Port());
    auto w = OpenWindow(folder);
    int setupOpened = 0;
    int pageShown = 0;
    QObject::connect(w.get(), &TSMSFo::setupRequested, [&] { ++setupOpened; });
    QObject::connect(w.get(), &TSMSFo::setupRecipientsPageRequested, [&] { ++pageShown; });
    // A known status text lets the slot prove that a refusal leaves the status bar alone.
    w->ShowStatus(QStringLiteral("before"));
    Type(Child<QPlainTextEdit>(w, "SMemo"), memo);

    Modals modals;
    QTest::keyClick(Child<QPlainTextEdit>(w, "SMemo"), Qt::Key_F2);

    QCOMPARE(modals.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(setupOpened, message.isEmpty() ? 0 : 1);
    QCOMPARE(pageShown, recipientsPage);
    // Every refusal beeps once, sends nothing and leaves SendBT enabled.
    QCOMPARE(beeps_, 1);
    QCOMPARE(w->StatusText(), QStringLiteral("before"));
    QVERIFY(sim.Records().empty());
    QVERIFY(Child<QPushButton>(w, "SendBT")->isEnabled());
}

void MainWindowTest::sendLockAsksForThePassword_data()
{
    QTest::addColumn<bool>("lockSend");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("answer");    // null: Escape
    QTest::addColumn<QString>("sentWith");  // null: nothing is sent
    // With the lock on, the typed password replaces the stored one for the login.
    QTest::newRow("lock on") << true << "pw1234" << true << "typed55"
                             << "typed55";
    // An empty or one-character stored password also brings the prompt, even with the lock off.
    QTest::newRow("no stored password") << false << "" << true << "typed55"
                                        << "typed55";
    QTest::newRow("one-character password") << false << "p" << true << "typed55"
                                            << "typed55";
    // Lock off with a usable stored password: no prompt, and the stored password is sent.
    QTest::newRow("lock off") << false << "pw1234" << false << QString() << "pw1234";
    // Escaping the prompt (nullopt) cancels the send: no login, status unchanged.
    QTest::newRow("prompt closed") << true << "pw1234" << true << QString() << QString();
}

void MainWindowTest::sendLockAsksForThePassword()
{
    QFETCH(bool, lockSend);
    QFETCH(QString, stored);
    QFETCH(bool, asked);
    QFETCH(QString, answer);
    QFETCH(QString, sentWith);
    GatewaySim sim;
    QVERIFY(sim.ok());
    AppFolder folder(true);
    Account account;
    account.lockSend = lockSend;
    account.password = stored.toStdString();
    StoreAccount(folder, account, sim.Port());
    auto w = OpenWindow(folder);
    PickLine(Child<QComboBox>(w, "SendNumCB"), 1);
    Type(Child<QPlainTextEdit>(w, "SMemo"), QStringLiteral("hello"));
    w->ShowStatus(QStringLiteral("before"));

    // A null answer gives Modals a nullopt, standing for Escape at the prompt.
    Modals modals({answer.isNull() ? std::nullopt : std::optional<QString>(answer)});
    QTest::mouseClick(Child<QPushButton>(w, "SendBT"), Qt::LeftButton);

    QCOMPARE(modals.prompts, asked ? QStringList{U("암호를 입력하세요")} : QStringList());
    // promptsMasked is required in every row, including those where no prompt appears.
    QVERIFY(modals.promptsMasked);
    const auto logins = sim.Records(QStringLiteral("login"));
    if (sentWith.isNull()) {
        QVERIFY(logins.empty());
        QCOMPARE(w->StatusText(), QStringLiteral("before"));
    } else {
        QCOMPARE(logins.size(), size_t(1));
        QCOMPARE(RecordText(logins[0], "password"), sentWith);
        QCOMPARE(w->StatusText(), U("전송완료"));
    }
}

void MainWindowTest::failedSendShowsItsCode_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("loginFails");
    // A login verdict of 17 makes the account rejection show code -2 in the status. The following
    // login check also fails, giving kLoginFailed and a beep.
    QTest::newRow("account rejected") << QStringList{"--login-verdict", "17"}
                                      << U("에러:ID,PW 오류 코드[-2][ID PW Error]") << true;
    // The login check after the refusal succeeds: no message box.
    QTest::newRow("message refused")
        << QStringList{"--submit-result", "7", "--query-first", "2", "--query-second", "23"}
        << U("에러:메세지 등록 에러 코드[-3][MSG format Error]") << false;
}

void MainWindowTest::failedSendShowsItsCode()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QString, status);
    QFETCH(bool, loginFails);
    GatewaySim sim(simOptions);
    QVERIFY(sim.ok());
    AppFolder folder(true);
    StoreAccount(folder, Account{}, sim.Port());
    auto w = OpenWindow(folder);
    Type(Child<QPlainTextEdit>(w, "SMemo"), QStringLiteral("hello"));
    // Logins are counted before the click, so the check below sees only logins made by this send.
    const size_t loginsBefore = sim.Records(QStringLiteral("login")).size();

    Modals modals;
    QTest::mouseClick(Child<QPushButton>(w, "SendBT"), Qt::LeftButton);

    QCOMPARE(w->StatusText(), status);
    QCOMPARE(modals.messages, loginFails ? QStringList{Shown(kLoginFailed)} : QStringList());
    QCOMPARE(beeps_, loginFails ? 1 : 0);
    // The login check ran after the send, with the stored account.
    const auto logins = sim.Records(QStringLiteral("login"));
    // More than one new login: the send's own login plus at least one from the login check, whose
    // last login used the stored password.
    QVERIFY(logins.size() > loginsBefore + 1);
    QCOMPARE(RecordText(logins.back(), "password"), QStringLiteral("pw1234"));
    // A failed send counts nothing: TOTALSEND1 stays unset and SendCount stays 0.
    QCOMPARE(folder.Info("TOTALSEND1"), "");
    QCOMPARE(w->Core().SendCount, 0);
}

void MainWindowTest::memoLimitCountsBytesAndLineEnds()
{
    AppFolder folder(false);
    auto w = OpenWindow(folder);
    // At this width 39 Hangul syllables fit on one line.
    w->resize(780, 300);  // 39 Hangul syllables on one line
    Child<QPlainTextEdit>(w, "SMemo")->setFocus();
    Type(Child<QPlainTextEdit>(w, "SMemo"),
         QString(39, QChar(0xAC00)));  // 가 x 39: 78 bytes, one line
    // 39 syllables take 78 bytes, and each line costs two more, so MemoLength is 80, the limit.
    QCOMPARE(w->MemoLength(), 80);
    QCOMPARE(beeps_, 0);

    // At 80 every typed key but Backspace is dropped with a beep.
    Type(Child<QPlainTextEdit>(w, "SMemo"), U("나a\n"));
    QCOMPARE(Child<QPlainTextEdit>(w, "SMemo")->toPlainText(), QString(39, QChar(0xAC00)));
    QCOMPARE(beeps_, 3);
    QTest::keyClick(Child<QPlainTextEdit>(w, "SMemo"), Qt::Key_Backspace);
    // Backspace is allowed at the limit: 38 syllables are 76 bytes plus 2 for the line, giving 78.
    QCOMPARE(w->MemoLength(), 78);
    Type(Child<QPlainTextEdit>(w, "SMemo"), QStringLiteral("ab"));  // 79, then 80
    // "ab" takes the length to 79 and then 80, so "c" is dropped with the fourth beep.
    Type(Child<QPlainTextEdit>(w, "SMemo"), QStringLiteral("c"));
    QCOMPARE(Child<QPlainTextEdit>(w, "SMemo")->toPlainText(),
             QString(38, QChar(0xAC00)) + QStringLiteral("ab"));
    QCOMPARE(beeps_, 4);

    // Pasting is not limited.
    QApplication::clipboard()->setText(U("다라마"));
    // Ctrl+V adds 다라마, 6 bytes, past the limit to 86 without a beep.
    QTest::keyClick(Child<QPlainTextEdit>(w, "SMemo"), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(Child<QPlainTextEdit>(w, "SMemo")->toPlainText().endsWith(U("ab다라마")));
    QCOMPARE(w->MemoLength(), 86);
    QCOMPARE(beeps_, 4);
}

void MainWindowTest::memoLimitCountsWrappedLines()
{
    AppFolder folder(false);
    auto w = OpenWindow(folder);
    // At 200 pixels the words wrap, and each wrapped line adds two to MemoLength.
    w->resize(200, 300);
    Child<QPlainTextEdit>(w, "SMemo")->setFocus();
    // Words typed until the first key is dropped: each wrapped line costs two
    // bytes more, so fewer than 78 bytes of text fit.
    const QString words = QStringLiteral("word ").repeated(20);
    // Characters are typed one at a time and the loop stops at the first beep, so exactly one key
    // is dropped.
    for (const QChar c : words) {
        Type(Child<QPlainTextEdit>(w, "SMemo"), QString(c));
        if (beeps_ > 0)
            break;
    }
    QCOMPARE(beeps_, 1);
    const int bytes = int(ui::Bytes(Child<QPlainTextEdit>(w, "SMemo")->toPlainText()).size());
    // The text is still under 78 bytes, but with the wrapped lines MemoLength has reached 80.
    QVERIFY2(bytes < 78, qPrintable(QString::number(bytes)));
    QVERIFY(w->MemoLength() >= 80);
}

void MainWindowTest::memoRefusesCharactersWithoutCp949Form()
{
    AppFolder folder(false);
    auto w = OpenWindow(folder);
    Child<QPlainTextEdit>(w, "SMemo")->setFocus();
    // The emoji is dropped with a beep while the Hangul on both sides is kept.
    Type(Child<QPlainTextEdit>(w, "SMemo"), U("안😀녕"));
    QCOMPARE(Child<QPlainTextEdit>(w, "SMemo")->toPlainText(), U("안녕"));
    QCOMPARE(beeps_, 1);
    QApplication::clipboard()->setText(U("하😀세요"));
    // A paste containing the emoji is taken without it, with one more beep.
    QTest::keyClick(Child<QPlainTextEdit>(w, "SMemo"), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Child<QPlainTextEdit>(w, "SMemo")->toPlainText(), U("안녕하세요"));
    QCOMPARE(beeps_, 2);
}

void MainWindowTest::secondSendCannotStartDuringASend()
{
    GatewaySim sim;
    QVERIFY(sim.ok());
    AppFolder folder(true);
    StoreAccount(folder, Account{}, sim.Port());
    auto w = OpenWindow(folder);
    Type(Child<QPlainTextEdit>(w, "SMemo"), QStringLiteral("once"));

    // Runs while the first send waits for the network: F2, a click on the
    // button and closing the window.
    bool ranDuringSend = false;
    bool buttonEnabled = true;
    bool closed = true;
    // The timer with 0 delay fires only when the event loop runs. It fires while the first send
    // waits, since the send keeps processing events.
    QTimer::singleShot(0, w.get(), [&] {
        // Proves the lambda ran during the send. If it ran afterwards, the checks below would
        // prove nothing.
        ranDuringSend = w->IsSending();
        buttonEnabled = Child<QPushButton>(w, "SendBT")->isEnabled();
        QTest::keyClick(Child<QPlainTextEdit>(w, "SMemo"), Qt::Key_F2);
        QTest::mouseClick(Child<QPushButton>(w, "SendBT"), Qt::LeftButton);
        // close() during a send must return false and leave the window open.
        closed = w->close();
    });
    QTest::keyClick(Child<QPlainTextEdit>(w, "SMemo"), Qt::Key_F2);

    QVERIFY(ranDuringSend);
    // The second F2 and the button click are ignored, so only one submit reaches the simulator,
    // and SendBT is disabled during the send.
    QCOMPARE(sim.Records(QStringLiteral("submit")).size(), size_t(1));
    QVERIFY(!buttonEnabled);
    QVERIFY(!closed);
    QCOMPARE(w->StatusText(), U("전송완료"));
    QVERIFY(Child<QPushButton>(w, "SendBT")->isEnabled());
    // The close asked for during the send happens after it.
    QTRY_VERIFY(!w->isVisible());
}

// A gateway that takes the connection and never answers: the window's
// thread stays free (typing reaches the memo while the send waits), and
// the send ends as a network failure, never as a wrong password.
void MainWindowTest::silentGatewayIsANetworkFailureAndTheWindowStaysLive()
{
    // --stall makes the simulator take the connection and never answer. With ReplyWaitMs 300, each
    // wait ends after 300 ms.
    GatewaySim sim({QStringLiteral("--stall")});
    QVERIFY(sim.ok());
    AppFolder folder(true);
    auto w = OpenWithMessageFor(folder, sim, 300);
    auto* memo = Child<QPlainTextEdit>(w, "SMemo");

    QString typedDuringSend;
    bool controlsLocked = false;
    // At 50 ms the send is waiting. SendBT and the drop-down must be disabled, and typing must
    // still reach the memo.
    QTimer::singleShot(50, w.get(), [&] {
        controlsLocked = w->IsSending() && !Child<QPushButton>(w, "SendBT")->isEnabled() &&
                         !Child<QComboBox>(w, "SendNumCB")->isEnabled();
        Type(memo, QStringLiteral("!"));
        typedDuringSend = memo->toPlainText();
    });
    Modals modals;
    QTest::mouseClick(Child<QPushButton>(w, "SendBT"), Qt::LeftButton);

    QVERIFY(controlsLocked);
    QCOMPARE(typedDuringSend, QStringLiteral("hello!"));
    // The stalled send ends with code -10 in the status, not as a password error.
    QCOMPARE(w->StatusText(), U("에러: 코드[-10][]"));
    // The send's login, then the login check's three tries, none answered.
    QCOMPARE(sim.Records(QStringLiteral("login")).size(), size_t(4));
    QCOMPARE(sim.Records(QStringLiteral("submit")).size(), size_t(0));
    QCOMPARE(modals.messages, QStringList{Shown(kLoginFailed)});
    QVERIFY(Child<QPushButton>(w, "SendBT")->isEnabled());
}

// The close button during a send: the window says it will close, the send
// ends (without the login check that would only end in a message), then the
// window closes.
void MainWindowTest::closeDuringASendClosesOnceItEnded()
{
    // A stalled simulator keeps the send waiting long enough for the close to arrive mid-send.
    GatewaySim sim({QStringLiteral("--stall")});
    QVERIFY(sim.ok());
    AppFolder folder(true);
    auto w = OpenWithMessageFor(folder, sim, 300);

    bool closedAtOnce = true;
    QString statusOnClose;
    QTimer::singleShot(50, w.get(), [&] {
        // The close returns false and sets the status text read just after it.
        closedAtOnce = w->close();
        statusOnClose = w->StatusText();
    });
    Modals modals;
    QTest::mouseClick(Child<QPushButton>(w, "SendBT"), Qt::LeftButton);

    QVERIFY(!closedAtOnce);
    QCOMPARE(statusOnClose, U("전송을 마치면 창을 닫습니다.."));
    QTRY_VERIFY(!w->isVisible());
    // Only the send's own login reaches the simulator; the login check is skipped, and no message
    // box appears.
    QCOMPARE(sim.Records(QStringLiteral("login")).size(), size_t(1));
    QVERIFY(modals.messages.isEmpty());
}

void MainWindowTest::updateCheckDueDuringASendWaitsForIt()
{
    // Each reply is delayed 200 ms and the client waits up to 3000 ms, so the send succeeds but
    // takes a while.
    GatewaySim sim({QStringLiteral("--reply-delay"), QStringLiteral("200")});
    QVERIFY(sim.ok());
    AppFolder folder(true);
    auto w = OpenWithMessageFor(folder, sim, 3000);
    int checks = 0;
    bool sendingAtCheck = true;
    QObject::connect(w.get(), &TSMSFo::updateCheckDue, [&] {
        ++checks;
        sendingAtCheck = w->IsSending();
    });
    auto* timer = Child<QTimer>(w, "Updatatimer");
    int checksDuringSend = -1;
    // The update timer is restarted with 1 ms once the send's event loop is running, so it comes
    // due during the send.
    QTimer::singleShot(0, w.get(), [&] { timer->start(1); });
    // At 100 ms the send is still waiting for its first reply, and the check must not have run.
    QTimer::singleShot(100, w.get(), [&] { checksDuringSend = checks; });

    QTest::mouseClick(Child<QPushButton>(w, "SendBT"), Qt::LeftButton);

    QCOMPARE(w->StatusText(), U("전송완료"));
    QCOMPARE(checksDuringSend, 0);
    // The check runs once after the send, and IsSending is false by then.
    QTRY_COMPARE(checks, 1);
    QVERIFY(!sendingAtCheck);
}

void MainWindowTest::setupButtonLock_data()
{
    QTest::addColumn<bool>("lockSetup");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("otherComputer");  // the account was stored elsewhere since
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("answer");  // null: Escape
    QTest::addColumn<bool>("opens");
    // The right password opens setup. A wrong one or an escaped prompt does not.
    QTest::newRow("right password") << true << "pw1234" << false << true << "pw1234" << true;
    QTest::newRow("wrong password") << true << "pw1234" << false << true << "pw12345" << false;
    QTest::newRow("prompt closed") << true << "pw1234" << false << true << QString() << false;
    // A one-character stored password means no prompt and setup opens, even with the lock on.
    QTest::newRow("one-character password") << true << "p" << false << false << QString() << true;
    QTest::newRow("lock off") << false << "pw1234" << false << false << QString() << true;
    // With the lock off, a different stored "cn" value still brings the prompt before setup opens.
    QTest::newRow("lock off, other computer")
        << false << "pw1234" << true << true << "pw1234" << true;
}

void MainWindowTest::setupButtonLock()
{
    QFETCH(bool, lockSetup);
    QFETCH(QString, stored);
    QFETCH(bool, otherComputer);
    QFETCH(bool, asked);
    QFETCH(QString, answer);
    QFETCH(bool, opens);
    AppFolder folder(true);
    Account account;
    account.lockSetup = lockSetup;
    account.password = stored.toStdString();
    // Port 1 is enough, since no row talks to a gateway.
    StoreAccount(folder, account, 1);
    auto w = OpenWindow(folder);
    if (otherComputer)
        w->Core().WriteStoredValue("cn", "OTHERPC");
    int setupOpened = 0;
    QObject::connect(w.get(), &TSMSFo::setupRequested, [&] { ++setupOpened; });

    Modals modals({answer.isNull() ? std::nullopt : std::optional<QString>(answer)});
    QTest::mouseClick(Child<QPushButton>(w, "SetBt"), Qt::LeftButton);

    QCOMPARE(modals.prompts, asked ? QStringList{U("암호를 입력하세요!")} : QStringList());
    QVERIFY(modals.promptsMasked);
    QCOMPARE(setupOpened, opens ? 1 : 0);
    // The status bar stays empty in every row.
    QCOMPARE(w->StatusText(), QString());
}

void MainWindowTest::placementIsStoredOnCloseAndRestoredOnShow()
{
    AppFolder folder(false);
    const QRect placed(40, 50, 500, 300);
    {
        auto w = OpenWindow(folder);
        w->setGeometry(placed);
        QTRY_COMPARE(w->geometry(), placed);
        // The window closes inside the block, so the placement is stored before the settings are
        // read.
        QVERIFY(w->close());
    }
    const auto key = [&](const char* name) {
        return ReadIniValue(folder.Settings(), "SMSFORM", name, "");
    };
    QCOMPARE(key("Flags"), "0");
    QCOMPARE(key("ShowCmd"), "1");
    QVERIFY(SafeStrToInt(key("PixelsPerInch")) > 0);
    QCOMPARE(key("MinMaxPos"), "-1,-1,-1,-1");
    // NormPos holds left, top, right, bottom: 40+500 gives 540 and 50+300 gives 350.
    QCOMPARE(key("NormPos"), "40,50,540,350");

    auto w = OpenWindow(folder);
    // A new window over the same settings comes back at the stored rectangle.
    QCOMPARE(w->geometry(), placed);
}

void MainWindowTest::placementRestoreCases_data()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The screen's logical DPI, so rows store the current resolution or half of it.
    const int ppi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    QTest::addColumn<QString>("normPos");
    QTest::addColumn<int>("showCmd");
    QTest::addColumn<int>("pixelsPerInch");
    QTest::addColumn<QRect>("expected");  // null: the design placement
    QTest::addColumn<bool>("maximized");
    // "30,40,430,340" restores as a 400 by 300 window at 30,40.
    QTest::newRow("normal") << "30,40,430,340" << 1 << ppi << QRect(30, 40, 400, 300) << false;
    // ShowCmd 3 opens maximized, and the stored rectangle becomes the normal geometry.
    QTest::newRow("maximized") << "30,40,430,340" << 3 << ppi << QRect(30, 40, 400, 300) << true;
    // ShowCmd 2 does not open minimized; the window opens normal at the stored rectangle.
    QTest::newRow("minimized opens normal")
        << "30,40,430,340" << 2 << ppi << QRect(30, 40, 400, 300) << false;
    // A rectangle on no screen is centred in the available area. A 400 by 300 QRect at the origin
    // has its centre at (199,149), hence that offset.
    QTest::newRow("off every screen")
        << "9000,9000,9400,9300" << 1 << ppi
        << QRect(QPoint(), QSize(400, 300)).translated(area.center() - QPoint(199, 149)) << false;
    // Stored at half the DPI, 200 by 150 is doubled to 400 by 300, while the position stays 30,40.
    QTest::newRow("stored at half the resolution")
        << "30,40,230,190" << 1 << ppi / 2 << QRect(30, 40, 400, 300) << false;
    // Three numbers instead of four: the window keeps its designed 400 by 230 size.
    QTest::newRow("malformed") << "30,40,430" << 1 << ppi << QRect() << false;
}

void MainWindowTest::placementRestoreCases()
{
    QFETCH(QString, normPos);
    QFETCH(int, showCmd);
    QFETCH(int, pixelsPerInch);
    QFETCH(QRect, expected);
    QFETCH(bool, maximized);
    AppFolder folder(false);
    const QString ini = folder.Settings();
    WriteIniValue(ini, "SMSFORM", "Flags", "0");
    WriteIniValue(ini, "SMSFORM", "ShowCmd", std::to_string(showCmd));
    WriteIniValue(ini, "SMSFORM", "PixelsPerInch", std::to_string(pixelsPerInch));
    WriteIniValue(ini, "SMSFORM", "MinMaxPos", "-1,-1,-1,-1");
    WriteIniValue(ini, "SMSFORM", "NormPos", normPos.toStdString());

    auto w = OpenWindow(folder);
    QCOMPARE(w->isMaximized(), maximized);
    QVERIFY(!w->isMinimized());
    // A null expected rectangle means only the designed size is checked, not a position.
    if (expected.isNull())
        QCOMPARE(w->size(), QSize(400, 230));  // as designed
    else
        QCOMPARE(maximized ? w->normalGeometry() : w->geometry(), expected);
}

void MainWindowTest::updateCheckShowsItsProgressInTheStatusBar()
{
    // A newer release, signed, whose build cannot be fetched.
    kemsa::test::HttpRecorder server(QJsonObject{
        {"/cgi/updata/kemsaup.ini",
         kemsa::test::AnswerWithPort(
             "[INFO]\r\nVER1=20991231\r\nVER2=0\r\nUPDATEURL=127.0.0.1:{port}/builds/none\r\n")},
        {"/builds/none.manifest",
         kemsa::test::Answer(kemsa::test::TestPublisherManifest("build", 20991231, 0))},
        {"/builds/none", kemsa::test::Answer("", 404)}});
    QVERIFY(server.ok());
    AppFolder folder(false);
    // The update check uses the recorder through this variable. It is unset right after the check,
    // before any assertion can end the slot early.
    qputenv("KEMSA_UPDATE_URL", QByteArray::fromStdString(server.Url("")));
    auto w = OpenWindow(folder);

    // Every text the status bar shows while events are processed.
    QStringList shown;
    QTimer sampler;
    // A zero-interval timer runs whenever CheckForUpdate processes events and records each new
    // status text once.
    sampler.setInterval(0);
    connect(&sampler, &QTimer::timeout, this, [&] {
        const QString text = w->StatusText();
        if (shown.isEmpty() || shown.back() != text)
            shown << text;
    });
    sampler.start();
    w->CheckForUpdate();
    sampler.stop();
    qunsetenv("KEMSA_UPDATE_URL");

    QVERIFY2(shown.contains(QStringLiteral("updata downloading..")), qPrintable(shown.join('|')));
    QVERIFY2(shown.contains(QStringLiteral("updata fail!")), qPrintable(shown.join('|')));
    // Once the failed download is reported, the status is cleared and the window stays open after
    // three requests.
    QCOMPARE(w->StatusText(), QString());           // cleared at the end
    QVERIFY(w->isVisible());                        // the application goes on
    QCOMPARE(server.Requests().size(), size_t(3));  // information, manifest, build
}

void MainWindowTest::buildDownloadCanBeCancelledFromTheStatusBar()
{
    // A newer release whose build arrives a byte every 200 ms (minutes in
    // all, never idle long enough for the idle timeout).
    kemsa::test::HttpRecorder server(QJsonObject{
        {"/cgi/updata/kemsaup.ini",
         kemsa::test::AnswerWithPort(
             "[INFO]\r\nVER1=20991231\r\nVER2=0\r\nUPDATEURL=127.0.0.1:{port}/builds/slow\r\n")},
        {"/builds/slow.manifest", kemsa::test::Answer(kemsa::test::TestPublisherManifest(
                                      std::string(1000, 'x'), 20991231, 0))},
        {"/builds/slow", kemsa::test::TrickledAnswer(std::string(1000, 'x'), 200)}});
    QVERIFY(server.ok());
    AppFolder folder(false);
    qputenv("KEMSA_UPDATE_URL", QByteArray::fromStdString(server.Url("")));
    auto w = OpenWindow(folder);
    auto* cancel = guitest::Child<QToolButton>(w.get(), "UpdateCancelBT");
    // The cancel button is hidden until an update download needs it.
    QVERIFY(!cancel->isVisible());

    bool seen = false;
    QStringList shown;
    QTimer watcher;
    watcher.setInterval(10);
    connect(&watcher, &QTimer::timeout, this, [&] {
        if (shown.isEmpty() || shown.back() != w->StatusText())
            shown << w->StatusText();
        // Cancelled once the build itself is coming (after the information
        // file and the manifest).
        if (!seen && cancel->isVisible() && server.Requests().size() == 3) {
            seen = true;
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    watcher.start();
    w->CheckForUpdate();
    watcher.stop();
    qunsetenv("KEMSA_UPDATE_URL");

    // The cancel was clicked and hid again, without the failure text, with the status cleared and
    // no request after the build's.
    QVERIFY(seen);
    QVERIFY(!cancel->isVisible());
    QVERIFY2(!shown.contains(QStringLiteral("updata fail!")), qPrintable(shown.join('|')));
    QCOMPARE(w->StatusText(), QString());
    QVERIFY(w->isVisible());
    // The build was asked for (after its manifest) and given up.
    QCOMPARE(server.Requests().size(), size_t(3));  // information, manifest, build
}

void MainWindowTest::newerBuildThatCannotBeInstalledHereIsOnlyAnnounced_data()
{
    // false sets KEMSA_UPDATE_FAILED, so the run starts as if the last install had failed.
    QTest::addColumn<bool>("readOnly");  // else: installing failed just before this run
    QTest::newRow("read-only executable") << true;
    QTest::newRow("the last install failed") << false;
}

void MainWindowTest::newerBuildThatCannotBeInstalledHereIsOnlyAnnounced()
{
    QFETCH(bool, readOnly);
    kemsa::test::HttpRecorder server(QJsonObject{
        {"/cgi/updata/kemsaup.ini",
         kemsa::test::AnswerWithPort(
             "[INFO]\r\nVER1=20991231\r\nVER2=0\r\nUPDATEURL=127.0.0.1:{port}/builds/kemsa\r\n")},
        {"/builds/kemsa.manifest",
         kemsa::test::Answer(kemsa::test::TestPublisherManifest("x", 20991231, 0))},
        {"/builds/kemsa", kemsa::test::Answer("x")}});
    QVERIFY(server.ok());
    AppFolder folder(false);
    if (readOnly)
        QVERIFY(QFile::setPermissions(folder.Exe(), QFile::ReadOwner | QFile::ExeOwner));
    else
        qputenv("KEMSA_UPDATE_FAILED", "1");
    qputenv("KEMSA_UPDATE_URL", QByteArray::fromStdString(server.Url("")));
    auto w = OpenWindow(folder);
    w->CheckForUpdate();
    qunsetenv("KEMSA_UPDATE_URL");
    qunsetenv("KEMSA_UPDATE_FAILED");

    // Said once the check has ended, and left there.
    QCOMPARE(w->StatusText(), U("새 버전이 있지만 이 폴더에는 설치할 수 없습니다"));
    QVERIFY(w->isVisible());
    // The information file and the manifest that vouches for the newer
    // release; no build.
    QCOMPARE(server.Requests().size(), size_t(2));
    QCOMPARE(server.Requests().back().path, std::string("/builds/kemsa.manifest"));
}

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
