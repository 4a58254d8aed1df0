// The setup dialog in a temporary application folder holding the sample
// address book (main list 1 친구들 = group of 4 in 친구들.kul, 2 홍길동,
// 3 김:팀장;) on a computer named PC-1: the account checks and what OK
// writes (read back with the test's own scrambler), the statistics reset,
// the main-list page driven by keys and mouse, and the page buttons.
#include "app/appcore.h"
#include "build_settings.h"
#include "core/ini.h"
#include "gui/guitest.h"
#include "recipients/record.h"
#include "ui/InputBX.h"
#include "ui/Setupf.h"
#include "ui/ULform.h"
#include "ui/UserADD.h"
#include "ui/uikit.h"
#include "unit/scrambler_reference.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace kemsa;
using kemsa::guitest::Child;
using kemsa::guitest::LineCentre;
using kemsa::guitest::Lines;
using kemsa::guitest::LineText;
using kemsa::guitest::Rows;
using kemsa::guitest::SelectedRow;
using kemsa::guitest::SetCurrentRow;
namespace ref = kemsa::test::ref;

namespace {

// The computer name handed to AppCore. WriteSettings scrambles "pw" with it by default and
// Password() reads "pw" back with it, so a stored password is readable only when the stored
// computer name matches this one.
const std::string kMachine = "PC-1";
// Copied into the temporary folder beside listinfo.kms. The group's list-window title is expected
// to end in exeDir followed by this name.
const QString kGroupFile = QString::fromUtf8("친구들.kul");
// Indexed by GList row (0 to 2) in listKeys, dragReorders and the deletion checks, so the order
// must match the rows the fixture list shows.
const QStringList kMainNames = {QString::fromUtf8("친구들"), QString::fromUtf8("홍길동"),
                                QString::fromUtf8("김:팀장;")};

// CP949 bytes, in a type whose values a failed comparison prints.
QByteArray Cp(const QString& text)
{
    // Settings rows are written through Cp(...).toStdString() and read back into Cp(...), so both
    // sides of a comparison go through the same conversion.
    return QByteArray::fromStdString(ui::Bytes(text));
}

QByteArray Bytes(const std::string& text)
{
    // No conversion is done here. It is used for ASCII values and for the raw bytes IniFile::Read
    // returns.
    return QByteArray::fromStdString(text);
}

// QTest::keyClicks passes Latin-1 only; Korean arrives as key events that
// carry their text, as a keyboard layout delivers them.
void Type(QWidget* target, const QString& text)
{
    // Each character is sent as its own press and release carrying only its text. An empty `text`
    // sends nothing, which Retype relies on to leave a field blank.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void Retype(QLineEdit* edit, const QString& text)
{
    // The edit is focused first so that the Delete key below reaches it. Select-all then Delete
    // empties the field before typing, so any earlier text can never survive ahead of the new
    // text.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    Type(edit, text);
}

// Keys go to the active window, as on a desktop: the entry dialog's own
// Enter must not catch a key meant for the setup dialog.
bool Active(QWidget* window)
{
    // Returns false when the window does not become active within QTest's wait. Callers wrap this
    // in QVERIFY or QTEST_ASSERT.
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    // An unopenable file gives an empty array, so a "before" snapshot of a file that does not
    // exist yet compares equal to empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings file as another copy of the program leaves it: scrambled with
// the test's own scrambler. Keys are "SECTION/key"; values of SSINFO are
// scrambled with the fixed key, "pw" with `pwKey`.
void WriteSettings(const QString& path, const std::map<std::string, std::string>& values,
                   const std::string& pwKey = kMachine)
{
    // Lines are grouped by section name. std::map keeps both the sections and the keys inside them
    // in sorted order, and each line ends in CRLF. Example: "SSINFO/pw" gives section "SSINFO" and
    // key "pw".
    std::map<std::string, std::string> sections;
    for (const auto& [name, value] : values) {
        // Without a '/', find returns npos: the section becomes the whole name and so does the
        // key, since npos + 1 wraps to 0.
        const std::string section = name.substr(0, name.find('/'));
        const std::string key = name.substr(name.find('/') + 1);
        std::string stored = value;
        // Only non-empty SSINFO values are scrambled. An empty one is written as "key=" (the "none
        // stored" row), and INFO values are written in clear.
        if (section == "SSINFO" && !value.empty())
            stored = ref::Scramble(value, key == "pw" ? pwKey : build::kFixedKey, 0x5A);
        sections[section] += key + "=" + stored + "\r\n";
    }
    QFile file(path);
    // QTEST_ASSERT aborts the whole run, not just the current test function, if the file cannot be
    // created.
    QTEST_ASSERT(file.open(QIODevice::WriteOnly));
    for (const auto& [section, lines] : sections)
        file.write(QByteArray::fromStdString("[" + section + "]\r\n" + lines));
}

// One servicePageRequested emission: the page kind, the id and password it carried, any notice
// HTML announced just before it, and whether the clicked button was enabled while the request ran.
struct PageCall {
    int kind = 0;
    QString id, password, notice;
    bool buttonEnabled = true;
};

// The application folder and the windows the setup dialog works with, the
// setup dialog last so that it goes first.
struct Book {
    // Declared first so that it is destroyed last, after every window that works on files inside
    // it. Its folder is removed with it.
    QTemporaryDir dir;
    // Ends in '/', so file names are appended directly.
    QString exeDir;
    std::unique_ptr<AppCore> core;
    std::unique_ptr<TUserListForm> listWindow;
    std::unique_ptr<TUserADF> entryDialog;
    std::unique_ptr<TInpf> prompt;
    std::unique_ptr<TSSetup> setup;

    // Appended to by the page handler, one entry per request. pageResult is what the handler hands
    // back; it defaults to status 1 with no message.
    std::vector<PageCall> calls;
    std::pair<int, QString> pageResult{1, QString()};
    // Set by noticeHtmlRequested, then copied into the next PageCall and cleared. A notice
    // therefore belongs only to the request that follows it.
    QString pendingNotice;
    // Null until a test sets it. A null pointer records buttonEnabled as false.
    QPointer<QPushButton> pressed;  // the page button the test clicks

    explicit Book(const std::map<std::string, std::string>& settings = {},
                  const std::string& pwKey = kMachine)
    {
        QTEST_ASSERT(dir.isValid());
        exeDir = dir.path() + QLatin1Char('/');
        for (const QString& name : {QStringLiteral("listinfo.kms"), kGroupFile})
            QTEST_ASSERT(QFile::copy(QStringLiteral(KEMSA_FIXTURES_DIR "/") + name, exeDir + name));
        // With no settings, no kemsa.ini is written. The id then starts empty, which is why
        // several tests retype an id before OK.
        if (!settings.empty())
            WriteSettings(exeDir + "kemsa.ini", settings, pwKey);
        // The core gets a path inside the temporary folder and kMachine as the computer name. The
        // windows below take their folder from core->ExeDir.
        core = std::make_unique<AppCore>(exeDir + QStringLiteral("kemsa"), kMachine);
        listWindow = std::make_unique<TUserListForm>(core->ExeDir);
        entryDialog = std::make_unique<TUserADF>(core->ExeDir);
        // The list window and the setup dialog share this single entry dialog.
        listWindow->SetEntryDialog(entryDialog.get());
        prompt = std::make_unique<TInpf>();
        // The setup dialog holds references to the core and the three windows. The member order
        // keeps them alive until it is destroyed.
        setup = std::make_unique<TSSetup>(*core, *entryDialog, *listWindow, *prompt);
        // The signal comes from the click on the same thread, so this handler runs inside
        // mouseClick. That is why the button's state seen here is its state during the request.
        QObject::connect(
            setup.get(), &TSSetup::servicePageRequested, setup.get(),
            [this](int kind, const QString& id, const QString& pw, ServicePageOutcome* outcome) {
                // `pressed && ...` records false when no button was set. pageButtons expects false
                // here because the button is disabled while the request runs.
                calls.push_back({kind, id, pw, pendingNotice, pressed && pressed->isEnabled()});
                pendingNotice.clear();
                // Marks the outcome handled and returns the row's status and message. The dialog's
                // reaction to them (beep, message box, nothing) is what pageButtons checks.
                outcome->handled = true;
                outcome->result = pageResult.first;
                outcome->message = pageResult.second;
            });
        QObject::connect(setup.get(), &TSSetup::noticeHtmlRequested, setup.get(),
                         [this](const QString& html) { pendingNotice = html; });
    }

    QString Ini() const { return exeDir + "kemsa.ini"; }
    QString ListFile() const { return exeDir + "listinfo.kms"; }
    // Reads the value exactly as stored, or "" when the key is absent. shortIdRefused relies on ""
    // to show that nothing was written.
    QByteArray Raw(const char* key) const { return Bytes(IniFile::Read(Ini(), "SSINFO", key, "")); }
    // What another copy of the program reads from a value OK wrote.
    QByteArray Stored(const char* key, const std::string& scrambleKey = build::kFixedKey) const
    {
        // A value that does not unscramble with this key reads as "<unreadable>". oldPasswordCheck
        // expects exactly that after an empty password is saved.
        const auto plain = ref::Unscramble(Raw(key).toStdString(), scrambleKey);
        return plain ? Bytes(*plain) : QByteArray("<unreadable>");
    }
    // Uses the computer name as the key, as WriteSettings does for "pw" by default.
    QByteArray Password() const { return Stored("pw", kMachine); }

    // The names of a main list: the copy the dialog edits, or (committed)
    // the application's.
    static QStringList NamesOf(const MainListModel& list)
    {
        QStringList names;
        // The list is 1-based: Get(1) through Get(Count()). An empty list yields an empty
        // QStringList.
        for (int k = 1; k <= list.Count(); ++k)
            names << ui::Text(list.Get(k)->Name());
        return names;
    }
    // The working copy changes as soon as a line is edited. CommittedNames changes only when OK
    // succeeds, which is how the tests tell the two apart.
    QStringList MainNames() const { return NamesOf(setup->WorkingList()); }
    QStringList CommittedNames() const { return NamesOf(core->MainList); }
    // The names listinfo.kms holds, in file order.
    QStringList SavedNames() const
    {
        const IniDocument doc = IniFile::Load(ListFile());
        QStringList names;
        // listcount gives the number of entries. Entry k lives in section "i<k>" under "name", so
        // a count of 2 reads sections i1 and i2.
        const int count = std::stoi(doc.Value("info", "listcount", "0"));
        for (int k = 1; k <= count; ++k)
            names << ui::Text(doc.Value("i" + std::to_string(k), "name", ""));
        return names;
    }

    bool Open()
    {
        setup->OpenDialog();
        // False when the dialog is not exposed within QTest's wait.
        return QTest::qWaitForWindowExposed(setup.get());
    }
    void PersonalPage()
    {
        Child<QTabWidget>(setup, "infoPage")->setCurrentWidget(Child<QWidget>(setup, "TabSheet1"));
    }
    // Turns to the page that holds `control`.
    void PageOf(QWidget* control)
    {
        // The loop does not stop at a match: it selects the page whose subtree holds `control`. If
        // no page holds it, the current page stays.
        for (int i = 0; i < Child<QTabWidget>(setup, "infoPage")->count(); ++i) {
            if (Child<QTabWidget>(setup, "infoPage")->widget(i)->isAncestorOf(control))
                Child<QTabWidget>(setup, "infoPage")->setCurrentIndex(i);
        }
    }
    void OpenRecipients()
    {
        QTEST_ASSERT(Open());
        // The dialog is activated and GList focused, so key clicks reach the list rather than
        // whichever window last had focus.
        setup->ShowRecipientsPage();
        QTEST_ASSERT(Active(setup.get()));
        Child<QListView>(setup, "GList")->setFocus();
    }
};

// cn equals kMachine, so the stored password is readable here and shows in the edit. chk1 and chk2
// "false" leave both check boxes unticked. WriteSettings scrambles these clear values.
const std::map<std::string, std::string> kAccount = {
    {"SSINFO/cn", kMachine},         {"SSINFO/id", "kemsa01"},    {"SSINFO/pw", "secret1"},
    {"SSINFO/em", "me@example.com"}, {"SSINFO/hp", "0101112222"}, {"SSINFO/chk1", "false"},
    {"SSINFO/chk2", "false"},
};

}  // namespace

class SetupDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Counts every beep the program makes during one test function, through the hook it
        // installs.
        beeps_ = 0;
        stray_.clear();
        ui::SetBeepHook([this]() { ++beeps_; });
        // A dialog nobody answers would block the test until its time-out:
        // one still open a second after it was first seen is closed and
        // reported.
        watchdog_ = new QTimer(this);
        // A modal is closed only when the same widget is seen on two ticks in a row. Example: box
        // A appears, the tick at 1 s stores it, and the tick at 2 s finds A again, records it and
        // closes it. lastModal_ is a QPointer, so a box closed in between reads as null and cannot
        // match.
        connect(watchdog_, &QTimer::timeout, this, [this]() {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal == lastModal_) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                // A message box is reported by its text, any other modal widget by its window
                // title.
                stray_ << (box ? box->text() : modal->windowTitle());
                modal->close();
            }
            lastModal_ = modal;
        });
        watchdog_->start(1000);
    }
    void cleanup()
    {
        // Deleting the timer stops it, so no tick reaches the next test before init creates a new
        // one.
        delete watchdog_;
        ui::SetBeepHook({});
        // A dialog the watchdog had to close fails the test function it occurred in.
        QVERIFY2(stray_.isEmpty(), qPrintable("unexpected dialog: " + stray_.join(" | ")));
    }

    void shortIdRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("two characters") << QStringLiteral("ab") << true;
        // Surrounding blanks do not count, so " ab  " is refused like "ab".
        QTest::newRow("two characters among blanks") << QStringLiteral(" ab  ") << true;
        QTest::newRow("empty") << QString() << true;
        // Three characters is the shortest id these rows expect to be accepted.
        QTest::newRow("three characters") << QStringLiteral("abc") << false;
    }
    // A refused id saves nothing: neither the account nor the main list (a
    // line is deleted first, so a save would change the file).
    void shortIdRefused()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        Book book;
        const QByteArray listBefore = FileBytes(book.ListFile());
        book.OpenRecipients();
        // Row 1 (홍길동) is deleted first, so an accepted OK rewrites listinfo.kms with the other two
        // names, as the last branch checks.
        SetCurrentRow(Child<QListView>(book.setup, "GList"), 1);
        QTest::keyClick(Child<QListView>(book.setup, "GList"), Qt::Key_Delete);
        book.PersonalPage();
        Retype(Child<QLineEdit>(book.setup, "smsidtext"), typed);

        QString message;
        if (refused)
            guitest::AcceptNextMessage(&message);
        QTest::mouseClick(Child<QPushButton>(book.setup, "OkBt"), Qt::LeftButton);

        if (refused) {
            QCOMPARE(message, ui::Ko("ID 가 입력되지 않았습니다!"));
            QCOMPARE(beeps_, 1);
            QVERIFY(book.setup->isVisible());
            // The Book has no settings file, so both keys still read as "": nothing was written.
            QCOMPARE(book.Raw("id"), QByteArray());
            QCOMPARE(book.Raw("cn"), QByteArray());
            QCOMPARE(FileBytes(book.ListFile()), listBefore);
        } else {
            QCOMPARE(beeps_, 0);
            QVERIFY(!book.setup->isVisible());
            QCOMPARE(book.Stored("id"), QByteArray("abc"));
            // Saved file order after the row 1 deletion: the first and third fixture names.
            QCOMPARE(book.SavedNames(), QStringList({kMainNames[0], kMainNames[2]}));
        }
    }

    // The stored password is secret1 (or what the row says). `answer` is
    // typed into the prompt; a null answer means the prompt must not come,
    // "<Escape>" closes it.
    void oldPasswordCheck_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("storedOn");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("saved");
        const QString pc1 = QString::fromStdString(kMachine);
        // Each row lists: stored password, computer it was stored on, password typed into the
        // dialog, answer typed at the prompt, and whether OK saves.
        QTest::newRow("changed, right answer") << "secret1" << pc1 << "newpass9"
                                               << "secret1" << true;
        QTest::newRow("changed, wrong answer") << "secret1" << pc1 << "newpass9"
                                               << "secret2" << false;
        QTest::newRow("changed, prompt closed with Escape") << "secret1" << pc1 << "newpass9"
                                                            << "<Escape>" << false;
        QTest::newRow("changed to empty, wrong answer") << "secret1" << pc1 << ""
                                                        << "secret" << false;
        QTest::newRow("unchanged: no question")
            << "secret1" << pc1 << "secret1" << QString() << true;
        // A one-byte stored password is not asked for, any more than an empty one.
        QTest::newRow("one byte stored: no question")
            << "x" << pc1 << "newpass9" << QString() << true;
        QTest::newRow("none stored: no question") << "" << pc1 << "newpass9" << QString() << true;
        // The password of another computer cannot be read here; asking for
        // it would lock the user out for good.
        QTest::newRow("stored on another computer: no question") << "secret1"
                                                                 << "PC-9"
                                                                 << "newpass9" << QString() << true;
    }
    void oldPasswordCheck()
    {
        QFETCH(QString, stored);
        QFETCH(QString, storedOn);
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(bool, saved);
        auto settings = kAccount;
        // Stored values go in as CP949 bytes. The password is scrambled with storedOn, as that
        // computer would have written it.
        settings["SSINFO/pw"] = Cp(stored).toStdString();
        settings["SSINFO/cn"] = Cp(storedOn).toStdString();
        Book book(settings, Cp(storedOn).toStdString());
        QVERIFY(book.Open());
        // Only a password stored on this computer shows in the edit. For the PC-9 row the field is
        // not checked.
        if (storedOn == QString::fromStdString(kMachine))
            QCOMPARE(Child<QLineEdit>(book.setup, "smspwtext")->text(), stored);
        // Snapshot of the scrambled bytes. A refused OK must leave them identical.
        const QByteArray rawBefore = book.Raw("pw");
        // The id is changed too, so the refused rows can show that a failed password check saves
        // no part of the account.
        Retype(Child<QLineEdit>(book.setup, "smsidtext"), QStringLiteral("other01"));
        Retype(Child<QLineEdit>(book.setup, "smspwtext"), typed);

        bool asked = false;
        QString caption, message;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        // With a null answer no handler is armed: the test passes only if no prompt appears, or if
        // a stray one is caught by the watchdog and fails in cleanup.
        if (!answer.isNull()) {
            guitest::AnswerNextModal([&](QWidget* modal) {
                auto* prompt = qobject_cast<TInpf*>(modal);
                // Any modal other than the prompt is closed and left unanswered, so `asked` stays
                // false.
                if (!prompt) {
                    modal->close();
                    return;
                }
                asked = true;
                caption = prompt->windowTitle();
                echo = Child<QLineEdit>(prompt, "InputEdit")->echoMode();
                // The mismatch message comes after the prompt is answered, so it is armed here
                // before the answer is typed. This includes the Escape row.
                if (!saved)
                    guitest::AcceptNextMessage(&message);
                if (answer == "<Escape>") {
                    QTest::keyClick(Child<QLineEdit>(prompt, "InputEdit"), Qt::Key_Escape);
                } else {
                    Type(Child<QLineEdit>(prompt, "InputEdit"), answer);
                    QTest::keyClick(Child<QLineEdit>(prompt, "InputEdit"), Qt::Key_Return);
                }
            });
        }
        QTest::mouseClick(Child<QPushButton>(book.setup, "OkBt"), Qt::LeftButton);

        // The prompt appears exactly for the rows that give an answer.
        QCOMPARE(asked, !answer.isNull());
        if (asked) {
            QCOMPARE(caption, ui::Ko("예전 암호를 입력하세요!"));
            QCOMPARE(echo, QLineEdit::Password);
            // Checked after the dialog returns: the prompt's edit is left empty once it is
            // answered.
            QVERIFY(Child<QLineEdit>(book.prompt, "InputEdit")
                        ->text()
                        .isEmpty());  // the answer is not kept
        }
        if (saved) {
            QCOMPARE(beeps_, 0);
            QVERIFY(!book.setup->isVisible());
            // An empty typed password does not read back as a value, so the expected result is
            // "<unreadable>".
            QCOMPARE(book.Password(), typed.isEmpty() ? QByteArray("<unreadable>") : Cp(typed));
            QCOMPARE(book.Stored("id"), QByteArray("other01"));
            // cn is rewritten with this computer's name even when the old password was stored on
            // PC-9.
            QCOMPARE(book.Stored("cn"), Bytes(kMachine));
            QCOMPARE(Bytes(book.core->UserPassword), Cp(typed));
        } else {
            QCOMPARE(message, ui::Ko("암호가 일치하지 않습니다"));
            // Two beeps per refused row. The shortIdRefused case beeps once.
            QCOMPARE(beeps_, 2);
            QVERIFY(book.setup->isVisible());
            // Nothing in the account changes, neither on disk nor in the core's members.
            QCOMPARE(book.Raw("pw"), rawBefore);
            QCOMPARE(book.Stored("id"), QByteArray("kemsa01"));
            QCOMPARE(Bytes(book.core->UserId), QByteArray("kemsa01"));
        }
    }

    void emptyPasswordLocksSend_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("lockShown");
        QTest::addColumn<QByteArray>("chk2");
        // The last column is the stored chk2. An empty or blank-only password stores "true" even
        // though CheckB2 was left unticked. With a password, the box decides.
        QTest::newRow("empty, lock off") << QString() << false << QByteArray("true");
        QTest::newRow("blanks only, lock off")
            << QStringLiteral("  ") << false << QByteArray("true");
        QTest::newRow("a password, lock off")
            << QStringLiteral("pw12") << false << QByteArray("false");
        QTest::newRow("a password, lock on")
            << QStringLiteral("pw12") << true << QByteArray("true");
    }
    void emptyPasswordLocksSend()
    {
        QFETCH(QString, password);
        QFETCH(bool, lockShown);
        QFETCH(QByteArray, chk2);
        Book book;
        QVERIFY(book.Open());
        Retype(Child<QLineEdit>(book.setup, "smsidtext"), QStringLiteral("kemsa01"));
        Retype(Child<QLineEdit>(book.setup, "smspwtext"), password);
        Child<QCheckBox>(book.setup, "CheckB2")->setChecked(lockShown);

        QTest::mouseClick(Child<QPushButton>(book.setup, "OkBt"), Qt::LeftButton);

        QVERIFY(!book.setup->isVisible());
        QCOMPARE(book.Stored("chk2"), chk2);
        // After OK the box and the core both show the stored value, not what the user ticked.
        QCOMPARE(Child<QCheckBox>(book.setup, "CheckB2")->isChecked(), chk2 == "true");
        QCOMPARE(book.core->LockSend, chk2 == "true");
    }

    // Every value OK writes is read back by the test's own scrambler, the
    // password with the computer's name as key; the values are not stored
    // in clear, and the program reloads what it wrote.
    void okWritesScrambledValues()
    {
        Book book;
        QVERIFY(book.Open());
        const QString id = QStringLiteral("kemsa01");
        // A password mixing Hangul and ASCII checks that the CP949 conversion survives scrambling
        // in both directions.
        const QString pw = QString::fromUtf8("비밀pw똠");
        const QString email = QString::fromUtf8("홍길동@example.com");
        const QString phone = QStringLiteral("010-9999-0000");
        Retype(Child<QLineEdit>(book.setup, "smsidtext"), id);
        Retype(Child<QLineEdit>(book.setup, "smspwtext"), pw);
        Retype(Child<QLineEdit>(book.setup, "EmailEdit"), email);
        Retype(Child<QLineEdit>(book.setup, "handpnumtext"), phone);
        Child<QCheckBox>(book.setup, "Checkb1")->setChecked(true);
        Child<QCheckBox>(book.setup, "CheckB2")->setChecked(false);

        QTest::mouseClick(Child<QPushButton>(book.setup, "OkBt"), Qt::LeftButton);

        QVERIFY(!book.setup->isVisible());
        const std::vector<std::pair<const char*, QByteArray>> expected = {
            {"id", Cp(id)},   {"em", Cp(email)}, {"hp", Cp(phone)},
            {"chk1", "true"}, {"chk2", "false"}, {"cn", Bytes(kMachine)}};
        // Each value must read back with the fixed key, and its clear bytes must not appear in the
        // raw text. This applies to "true" and "false" too.
        for (const auto& [key, value] : expected) {
            QCOMPARE(book.Stored(key), value);
            QVERIFY2(!book.Raw(key).contains(value), key);
        }
        QCOMPARE(book.Password(), Cp(pw));
        // The ASCII part of the password must not appear in the raw value.
        QVERIFY(!book.Raw("pw").contains("pw"));
        // Bound to this computer: the fixed key does not give it back.
        QVERIFY(book.Stored("pw") != Cp(pw));

        QCOMPARE(Bytes(book.core->UserId), Cp(id));
        QCOMPARE(Bytes(book.core->UserPassword), Cp(pw));
        QCOMPARE(Bytes(book.core->UserEmail), Cp(email));
        QCOMPARE(Bytes(book.core->UserPhone), Cp(phone));
        // Checkb1 ticked sets LockSetup; CheckB2 unticked clears LockSend.
        QVERIFY(book.core->LockSetup);
        QVERIFY(!book.core->LockSend);
    }

    // Shown values come from the program's members; Cancel writes nothing
    // and the next opening shows the stored values and list again.
    void cancelDiscardsEdits()
    {
        // The dialog opens on the recipients page, so the personal-page edits are checked while
        // not shown. Their contents do not depend on the visible page.
        Book book(kAccount);
        book.OpenRecipients();
        QCOMPARE(Child<QLineEdit>(book.setup, "smsidtext")->text(), QStringLiteral("kemsa01"));
        QCOMPARE(Child<QLineEdit>(book.setup, "smspwtext")->echoMode(), QLineEdit::Password);
        QCOMPARE(Child<QLineEdit>(book.setup, "EmailEdit")->text(),
                 QStringLiteral("me@example.com"));
        QCOMPARE(Child<QLineEdit>(book.setup, "handpnumtext")->text(),
                 QStringLiteral("0101112222"));
        QVERIFY(!Child<QCheckBox>(book.setup, "Checkb1")->isChecked());
        QVERIFY(!Child<QCheckBox>(book.setup, "CheckB2")->isChecked());
        // Snapshots taken before any edit. Cancel must leave both files byte for byte as they
        // were.
        const QByteArray settingsBefore = FileBytes(book.Ini());
        const QByteArray listBefore = FileBytes(book.ListFile());

        // One list edit, one text edit and one check box are changed together, so one Cancel must
        // drop every kind of change.
        SetCurrentRow(Child<QListView>(book.setup, "GList"), 0);
        QTest::keyClick(Child<QListView>(book.setup, "GList"), Qt::Key_Delete);
        book.PersonalPage();
        Retype(Child<QLineEdit>(book.setup, "smsidtext"), QStringLiteral("changed"));
        Child<QCheckBox>(book.setup, "CheckB2")->setChecked(true);
        QTest::mouseClick(Child<QPushButton>(book.setup, "CancelBT"), Qt::LeftButton);

        QVERIFY(!book.setup->isVisible());
        QCOMPARE(FileBytes(book.Ini()), settingsBefore);
        QCOMPARE(FileBytes(book.ListFile()), listBefore);
        QVERIFY(book.Open());
        QCOMPARE(Child<QLineEdit>(book.setup, "smsidtext")->text(), QStringLiteral("kemsa01"));
        QVERIFY(!Child<QCheckBox>(book.setup, "CheckB2")->isChecked());
        // The reopened dialog starts from the committed list again: 3 rows and a label reading
        // (3).
        QCOMPARE(Rows(Child<QListView>(book.setup, "GList")), 3);
        QCOMPARE(Child<QLabel>(book.setup, "GLabel")->text(), QStringLiteral("main list (3)"));
    }

    void statisticsReset()
    {
        // INFO keys are written in clear, as WriteSettings scrambles only SSINFO.
        Book book({{"INFO/SENDTIME", "2024-05-06 07:08:09"},
                   {"INFO/TOTALSEND1", "12"},
                   {"INFO/TOTALSEND2", "345"}});
        QVERIFY(book.Open());
        QCOMPARE(Child<QLabel>(book.setup, "LastSendLabel")->text(),
                 QStringLiteral("2024-05-06 07:08:09"));
        QCOMPARE(Child<QLabel>(book.setup, "SendClabel")->text(), QStringLiteral("12"));
        QCOMPARE(Child<QLabel>(book.setup, "SendGunLabel")->text(), QStringLiteral("345"));

        // The button sits on another tab page. The page is turned first so the click lands on a
        // shown widget.
        book.PageOf(Child<QPushButton>(book.setup, "SclrBt"));
        QTest::mouseClick(Child<QPushButton>(book.setup, "SclrBt"),
                          Qt::LeftButton);  // no question asked

        QCOMPARE(Child<QLabel>(book.setup, "LastSendLabel")->text(), QString());
        QCOMPARE(Child<QLabel>(book.setup, "SendClabel")->text(), QStringLiteral("0"));
        QCOMPARE(Child<QLabel>(book.setup, "SendGunLabel")->text(), QStringLiteral("0"));
        // The default "absent" separates a missing key from an empty value: SENDTIME must still be
        // present but empty.
        const auto info = [&book](const char* key) {
            return Bytes(IniFile::Read(book.Ini(), "INFO", key, "absent"));
        };
        QCOMPARE(info("SENDTIME"), QByteArray());
        QCOMPARE(info("TOTALSEND1"), QByteArray("0"));
        QCOMPARE(info("TOTALSEND2"), QByteArray("0"));
        // The core's counters and last send time are reset as well as the labels and the file.
        QCOMPARE(book.core->SendCount, int64_t(0));
        QCOMPARE(book.core->RecipientCount, int64_t(0));
        QVERIFY(book.core->LastSendTime.empty());
        QCOMPARE(beeps_, 0);
    }

    // An empty main list is never written: the file keeps its entries.
    void deletingEveryLineKeepsListFile()
    {
        Book book;
        const QByteArray before = FileBytes(book.ListFile());
        book.OpenRecipients();
        QCOMPARE(Child<QLabel>(book.setup, "GLabel")->text(), QStringLiteral("main list (3)"));
        // Row 0 is deleted until the list is empty, so each pass removes a different entry.
        while (Rows(Child<QListView>(book.setup, "GList")) > 0) {
            SetCurrentRow(Child<QListView>(book.setup, "GList"), 0);
            QTest::keyClick(Child<QListView>(book.setup, "GList"), Qt::Key_Delete);
        }
        QCOMPARE(Child<QLabel>(book.setup, "GLabel")->text(), QStringLiteral("main list (0)"));
        QCOMPARE(book.setup->WorkingList().Count(), 0);
        // Only the working copy is empty. The core keeps its 3 entries until OK.
        QCOMPARE(book.core->MainList.Count(), 3);
        book.PersonalPage();
        // Without settings the id starts empty and OK would refuse it, as shortIdRefused shows. A
        // valid id is typed so that OK gets as far as saving.
        Retype(Child<QLineEdit>(book.setup, "smsidtext"), QStringLiteral("kemsa01"));

        QTest::mouseClick(Child<QPushButton>(book.setup, "OkBt"), Qt::LeftButton);

        QVERIFY(!book.setup->isVisible());
        // OK saves the account but leaves listinfo.kms untouched when the list is empty.
        QCOMPARE(FileBytes(book.ListFile()), before);
        QCOMPARE(book.Stored("id"), QByteArray("kemsa01"));
    }

    // A settings file that cannot be written (here a folder stands in its
    // place) does not look saved: OK says so, and the dialog stays open with
    // what the user typed; neither the account nor the list is taken.
    void unwritableSettingsKeepTheDialogOpen()
    {
        Book book;
        const QByteArray listBefore = FileBytes(book.ListFile());
        book.OpenRecipients();
        SetCurrentRow(Child<QListView>(book.setup, "GList"), 1);
        QTest::keyClick(Child<QListView>(book.setup, "GList"), Qt::Key_Delete);
        book.PersonalPage();
        Retype(Child<QLineEdit>(book.setup, "smsidtext"), QStringLiteral("kemsa02"));
        QVERIFY(QFile::remove(book.Ini()));
        // A directory at the settings path makes every write to it fail.
        QVERIFY(QDir().mkdir(book.Ini()));

        QString message;
        guitest::AcceptNextMessage(&message);
        QTest::mouseClick(Child<QPushButton>(book.setup, "OkBt"), Qt::LeftButton);

        // The message names the settings path with native separators.
        QCOMPARE(message,
                 ui::Ko("설정을 저장하지 못했습니다: ") + QDir::toNativeSeparators(book.Ini()));
        QCOMPARE(beeps_, 1);
        QVERIFY(book.setup->isVisible());
        QCOMPARE(Child<QLineEdit>(book.setup, "smsidtext")->text(), QStringLiteral("kemsa02"));
        QCOMPARE(FileBytes(book.ListFile()), listBefore);
        // The core still holds all three entries, although row 1 was deleted in the dialog.
        QCOMPARE(book.CommittedNames().size(), 3);
    }

    // Mouse down on one line and up on another moves the line and its
    // entry; OK saves the new order.
    void dragReorders_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("order");
        // `order` lists the old rows in their new order. Moving row 2 onto row 0 gives 2, 0, 1:
        // the moved line takes the target's place and the lines in between shift by one.
        QTest::newRow("third onto first") << 2 << 0 << QList<int>{2, 0, 1};
        QTest::newRow("first onto third") << 0 << 2 << QList<int>{1, 2, 0};
        QTest::newRow("press and release on one line") << 1 << 1 << QList<int>{0, 1, 2};
    }
    void dragReorders()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, order);
        Book book;
        book.OpenRecipients();
        QListView* list = Child<QListView>(book.setup, "GList");
        const QStringList before = Lines(list);

        QWidget* viewport = list->viewport();
        // Pressing on a line sets an override cursor for the drag. Releasing clears it, even when
        // press and release fall on the same line.
        QTest::mousePress(viewport, Qt::LeftButton, {}, LineCentre(list, from));
        QVERIFY(QApplication::overrideCursor());
        QTest::mouseMove(viewport, LineCentre(list, to));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, LineCentre(list, to));

        QVERIFY(!QApplication::overrideCursor());
        QStringList lines, names;
        // The expected screen lines and entry names are built from the snapshot and kMainNames in
        // `order`.
        for (const int k : order) {
            lines << before[k];
            names << kMainNames[k];
        }
        QCOMPARE(Lines(list), lines);
        QCOMPARE(book.MainNames(), names);
        // The moved line stays selected at its new row.
        QCOMPARE(SelectedRow(list), to);
        book.PersonalPage();
        // Without settings the id starts empty and OK would refuse it, so an id is typed to let
        // the save go through.
        Retype(Child<QLineEdit>(book.setup, "smsidtext"), QStringLiteral("kemsa01"));
        QTest::mouseClick(Child<QPushButton>(book.setup, "OkBt"), Qt::LeftButton);
        QCOMPARE(book.SavedNames(), names);
        QCOMPARE(book.CommittedNames(), names);
    }

    // What each key (with GList or a button of the page focused) and a
    // double-click open: the entry dialog to add ("add"), to edit a person
    // ("person") or a group's name and file ("group"), or the group's list
    // window ("members"); or the line is deleted ("deleted").
    void listKeys_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("opens");
        QTest::newRow("Insert") << "Insert"
                                << "GList" << 1 << "add";
        QTest::newRow("Insert, button focused") << "Insert"
                                                << "DeleteUserBT" << 1 << "add";
        QTest::newRow("Enter on a person") << "Enter"
                                           << "GList" << 1 << "person";
        QTest::newRow("Enter on a group") << "Enter"
                                          << "GList" << 0 << "group";
        QTest::newRow("Shift+Enter on a group") << "Shift+Enter"
                                                << "GList" << 0 << "group";
        QTest::newRow("Alt+Enter on a group") << "Alt+Enter"
                                              << "GList" << 0 << "members";
        QTest::newRow("Alt+Enter on a person") << "Alt+Enter"
                                               << "GList" << 1 << "person";
        QTest::newRow("double-click on a group") << "double-click"
                                                 << "GList" << 0 << "members";
        QTest::newRow("Delete") << "Delete"
                                << "GList" << 1 << "deleted";
        QTest::newRow("Delete, button focused") << "Delete"
                                                << "adduserBT" << 1 << "deleted";
        // A line of -1 means no current row and no selection; Enter must then open nothing.
        QTest::newRow("Enter, nothing selected") << "Enter"
                                                 << "GList" << -1 << "nothing";
    }
    void listKeys()
    {
        QFETCH(QString, action);
        QFETCH(QString, focus);
        QFETCH(int, line);
        QFETCH(QString, opens);
        Book book;
        book.OpenRecipients();
        QListView* list = Child<QListView>(book.setup, "GList");
        // For -1, both the selection and the current index are cleared, so no row can count as
        // chosen.
        if (line >= 0) {
            SetCurrentRow(list, line);
        } else {
            list->clearSelection();
            list->setCurrentIndex(QModelIndex());
        }
        // Focus goes to GList or to a page button. The Insert and Delete rows check that these
        // keys still act when a button holds focus.
        auto* target = book.setup->findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();

        if (action == "double-click") {
            // As the system delivers it: a click, the double-click and its release.
            const QPoint at = LineCentre(list, line);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            // Plain "Enter" is sent as Return. In the Shift+Enter and Alt+Enter rows, QKeySequence
            // parses "Enter" as Qt's Enter key.
            const QKeySequence keys(action == "Enter" ? QStringLiteral("Return") : action);
            QTest::keySequence(target, keys);
        }

        TUserADF& entry = *book.entryDialog;
        // Exactly one outcome holds for each row: the entry dialog, the list window, a deletion,
        // or nothing.
        QCOMPARE(entry.isVisible(), opens == "add" || opens == "person" || opens == "group");
        QCOMPARE(book.listWindow->isVisible(), opens == "members");
        QCOMPARE(Rows(list), opens == "deleted" ? 2 : 3);
        if (opens == "add") {
            QVERIFY(entry.IsNewEntry());
            // A new entry may be either kind, so both radio buttons are enabled.
            QVERIFY(Child<QRadioButton>(entry, "PRB")->isEnabled() &&
                    Child<QRadioButton>(entry, "GRB")->isEnabled());
        } else if (opens == "person" || opens == "group") {
            QVERIFY(!entry.IsNewEntry());
            QCOMPARE(Child<QLineEdit>(entry, "NameEdit")->text(), kMainNames[line]);
            // When editing, only the entry's own kind is enabled, so a person cannot be turned
            // into a group or the other way round.
            QCOMPARE(Child<QRadioButton>(entry, "GRB")->isEnabled(), opens == "group");
            QCOMPARE(Child<QRadioButton>(entry, "PRB")->isEnabled(), opens == "person");
        } else if (opens == "members") {
            QCOMPARE(Child<QListWidget>(book.listWindow, "USList")->count(), 4);
            // The list window's title is the group name followed by the full path of its file in
            // brackets.
            QCOMPARE(book.listWindow->windowTitle(),
                     kMainNames[0] + "[" + book.exeDir + kGroupFile + "]");
        } else if (opens == "deleted") {
            QCOMPARE(book.MainNames(), QStringList({kMainNames[0], kMainNames[2]}));
            QCOMPARE(Child<QLabel>(book.setup, "GLabel")->text(), QStringLiteral("main list (2)"));
            // After deleting row 1, the selection stays on row 1, which now holds the third entry.
            QCOMPARE(SelectedRow(list), 1);  // the entry that moved up
        }
    }

    void deleteLastLineClearsSelection()
    {
        Book book;
        book.OpenRecipients();
        SetCurrentRow(Child<QListView>(book.setup, "GList"), 2);
        QTest::mouseClick(Child<QPushButton>(book.setup, "DeleteUserBT"), Qt::LeftButton);
        QCOMPARE(book.MainNames(), QStringList({kMainNames[0], kMainNames[1]}));
        // Deleting the last row leaves nothing selected, rather than selecting the new last row.
        QCOMPARE(SelectedRow(Child<QListView>(book.setup, "GList")), -1);
        // A delete with nothing selected deletes nothing.
        QTest::mouseClick(Child<QPushButton>(book.setup, "DeleteUserBT"), Qt::LeftButton);
        // The second click finds no selection and leaves both remaining entries.
        QCOMPARE(book.setup->WorkingList().Count(), 2);
    }

    // Added and edited through the entry dialog, the lines follow at once.
    void addAndEditShowInList()
    {
        Book book;
        book.OpenRecipients();
        // Insert on the list opens the entry dialog empty, for a new entry.
        QTest::keyClick(Child<QListView>(book.setup, "GList"), Qt::Key_Insert);
        TUserADF& entry = *book.entryDialog;
        QVERIFY(entry.isVisible());
        Type(Child<QLineEdit>(entry, "NameEdit"), QString::fromUtf8("새사람"));
        Child<QLineEdit>(entry, "NumEdit")->setFocus();
        Type(Child<QLineEdit>(entry, "NumEdit"), QStringLiteral("010-5555-6666"));
        QTest::mouseClick(Child<QPushButton>(entry, "OkBt"), Qt::LeftButton);

        // The new entry is appended as row 3, selected, and counted in the label.
        QCOMPARE(Rows(Child<QListView>(book.setup, "GList")), 4);
        QCOMPARE(LineText(Child<QListView>(book.setup, "GList"), 3),
                 QString::fromUtf8("새사람 (010-5555-6666)"));
        QCOMPARE(SelectedRow(Child<QListView>(book.setup, "GList")), 3);
        QCOMPARE(Child<QLabel>(book.setup, "GLabel")->text(), QStringLiteral("main list (4)"));

        // The entry dialog was the active window. The setup dialog is activated again before its
        // edit button is used on the selected row 3.
        QVERIFY(Active(book.setup.get()));
        Child<QListView>(book.setup, "GList")->setFocus();
        QTest::mouseClick(Child<QPushButton>(book.setup, "EditUserBT"), Qt::LeftButton);
        QVERIFY(entry.isVisible());
        Retype(Child<QLineEdit>(entry, "NameEdit"), QString::fromUtf8("고친이름"));
        QTest::mouseClick(Child<QPushButton>(entry, "OkBt"), Qt::LeftButton);
        QCOMPARE(LineText(Child<QListView>(book.setup, "GList"), 3),
                 QString::fromUtf8("고친이름 (010-5555-6666)"));
        QCOMPARE(book.MainNames().last(), QString::fromUtf8("고친이름"));
    }

    // The group's line shows the member count of its file: saving the
    // group's list window redraws it.
    void groupWindowRedrawsItsLine()
    {
        Book book;
        book.OpenRecipients();
        // A group's line shows its name in angle brackets, the member count of its file in
        // parentheses, and the file name.
        const QString line = QString::fromUtf8("<친구들>(%1) 친구들.kul");
        QCOMPARE(LineText(Child<QListView>(book.setup, "GList"), 0), line.arg(4));
        SetCurrentRow(Child<QListView>(book.setup, "GList"), 0);
        QTest::keyClick(Child<QListView>(book.setup, "GList"), Qt::Key_Return, Qt::AltModifier);
        TUserListForm& window = *book.listWindow;
        QVERIFY(window.isVisible());

        Child<QListWidget>(window, "USList")->setCurrentRow(0);
        QTest::mouseClick(Child<QPushButton>(window, "DeleteUserBT"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(window, "OkBt"), Qt::LeftButton);

        QVERIFY(!window.isVisible());
        QCOMPARE(LineText(Child<QListView>(book.setup, "GList"), 0), line.arg(3));
    }

    // An entry dialog open on an entry closes when the list changes under
    // it, so its OK can never write into another entry.
    void entryDialogClosesWhenListChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("its entry deleted") << "delete";
        QTest::newRow("lines dragged") << "drag";
        QTest::newRow("list reloaded") << "reload";
    }
    void entryDialogClosesWhenListChanges()
    {
        QFETCH(QString, change);
        Book book;
        book.OpenRecipients();
        QListView* list = Child<QListView>(book.setup, "GList");
        SetCurrentRow(list, 1);
        // Return on row 1 (a person) opens the entry dialog on that entry before each change.
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(book.entryDialog->isVisible());

        QVERIFY(Active(book.setup.get()));
        if (change == "delete") {
            QTest::mouseClick(Child<QPushButton>(book.setup, "DeleteUserBT"), Qt::LeftButton);
        } else if (change == "drag") {
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, LineCentre(list, 1));
            QTest::mouseMove(list->viewport(), LineCentre(list, 2));
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, LineCentre(list, 2));
        } else {
            // A reload is triggered directly through the dialog's method, with no user action
            // involved.
            book.setup->ReloadMainList();
        }

        QVERIFY(!book.entryDialog->isVisible());
    }

    // Each page button passes its page kind and the account the program
    // holds (not what the edits show), is disabled while the page is open,
    // and reports a failure with a beep and its message.
    void pageButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("hasAccount");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("returned");
        // Kind 999 is what the board and mail buttons pass. Kind 0 means no request may be made.
        QTest::addColumn<int>("kind");         // 0: the page is not opened
        QTest::addColumn<QString>("message");  // null: none shown
        const QString net = ui::Ko("인터넷 연결에 문제가 있습니다.");
        const QString wrong = ui::Ko("ID 또는 암호가 틀립니다 !");
        // Register failures show the returned text, except status -3, which shows the fixed
        // connection message. Member rejections show a fixed message. Board and mail failures show
        // nothing.
        QTest::newRow("register shown") << "GaipBT" << false << 1 << "ok" << 1 << QString();
        QTest::newRow("register, no connection") << "GaipBT" << false << -3 << "x" << 1 << net;
        QTest::newRow("register, other failure")
            << "GaipBT" << false << -2 << "ID PW Error" << 1 << "ID PW Error";
        QTest::newRow("member shown") << "UserIChangeBT" << true << 1 << "" << 2 << QString();
        QTest::newRow("member, rejected") << "UserIChangeBT" << true << -2 << "x" << 2 << wrong;
        QTest::newRow("member, no account")
            << "UserIChangeBT" << false << 1 << "" << 0 << QString();
        QTest::newRow("results, no connection") << "SmsResultBt" << true << -3 << "x" << 3 << net;
        QTest::newRow("results, no account") << "SmsResultBt" << false << 1 << "" << 0 << QString();
        QTest::newRow("charges, input error")
            << "YoGumBT" << true << -1 << "ID PW Input Error !" << 4 << "ID PW Input Error !";
        QTest::newRow("charges, no account") << "YoGumBT" << false << 1 << "" << 0 << QString();
        QTest::newRow("board, failure not shown")
            << "qnabt" << false << -3 << "x" << 999 << QString();
        QTest::newRow("mail page, failure not shown")
            << "mailSentbt" << false << -3 << "x" << 999 << QString();
    }
    void pageButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, hasAccount);
        QFETCH(int, status);
        QFETCH(QString, returned);
        QFETCH(int, kind);
        QFETCH(QString, message);
        // Without an account no settings file exists. The member, results and charges buttons then
        // make no request.
        Book book(hasAccount ? kAccount : std::map<std::string, std::string>{});
        QVERIFY(book.Open());
        // The typed id and password differ from the stored ones. Requests must carry kemsa01 and
        // secret1, the values the program holds.
        Retype(Child<QLineEdit>(book.setup, "smsidtext"), QStringLiteral("typed01"));
        Retype(Child<QLineEdit>(book.setup, "smspwtext"), QStringLiteral("typedpw"));
        book.pageResult = {status, returned};
        auto* pushButton = book.setup->findChild<QPushButton*>(button);
        QVERIFY(pushButton);
        book.PageOf(pushButton);
        pushButton->setFocus();
        // Lets the page handler record whether this button was enabled while its request ran.
        book.pressed = pushButton;

        QString shown;
        if (!message.isNull())
            guitest::AcceptNextMessage(&shown);
        QTest::mouseClick(pushButton, Qt::LeftButton);

        QCOMPARE(shown, message.isNull() ? QString() : message);
        QCOMPARE(beeps_, message.isNull() ? 0 : 1);
        // After the click returns, the button is enabled again, whatever the status.
        QVERIFY(pushButton->isEnabled());
        if (kind == 0) {
            QVERIFY(book.calls.empty());
            return;
        }
        QCOMPARE(book.calls.size(), size_t(1));
        const PageCall& call = book.calls.front();
        QCOMPARE(call.kind, kind);
        QVERIFY(!call.buttonEnabled);
        const QString http = QStringLiteral("http://");
        // The board and mail buttons pass a URL in the id argument rather than an account.
        if (button == "qnabt") {
            QCOMPARE(call.id, http + build::kBoardHost + "/bbs/ez/ezboard.cgi?db=sms");
        } else if (button == "mailSentbt") {
            QCOMPARE(call.id, http + build::kMakerHost + "/mail.html");
            QVERIFY(call.notice.startsWith("<center>"));
            QVERIFY(call.notice.contains(
                ui::Ko("SMS 가입신청 하시는 분은 아래가입신청서를 작성하여  첨부바람니다.<br>")));
            QVERIFY(call.notice.contains(QStringLiteral("href=\"") + http + build::kMakerHost +
                                         "/file/xroshot1.zip\""));
            QVERIFY(
                call.notice.contains(ui::Ko("<font size=\"4\">크로스샷신청서 다운받기</font>")));
        } else if (kind == 1) {
            QCOMPARE(call.id, QString());
        } else {
            QCOMPARE(call.id, QStringLiteral("kemsa01"));
        }
        // Register, board and mail pass no password. The other kinds pass the stored one.
        if (kind == 1 || kind == 999)
            QCOMPARE(call.password, QString());
        else
            QCOMPARE(call.password, QStringLiteral("secret1"));
        // Only the mail button announces a notice before its request.
        if (button != "mailSentbt")
            QVERIFY(call.notice.isEmpty());
    }

private:
    // Reset in init and counted through the beep hook. Tests compare it with the number of
    // refusals each case expects.
    int beeps_ = 0;
    QTimer* watchdog_ = nullptr;
    // Guarded pointer to the modal seen on the last tick. It becomes null if that dialog is
    // deleted.
    QPointer<QWidget> lastModal_;
    // Dialogs the watchdog had to close, reported together in cleanup.
    QStringList stray_;
};

// QTEST_MAIN creates the application and runs each slot, calling init before and cleanup after
// every test function and every data row.
QTEST_MAIN(SetupDialogTest)
#include "setupdialog_test.moc"
