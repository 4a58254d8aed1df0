// The entry dialog over the main list and over a list window: the ".kul"
// rule, the kind choice, new members, the file picker, and the guard that
// keeps an edit from writing into an entry that is gone.
#include "app/appcore.h"
#include "gui/guitest.h"
#include "ui/ULform.h"
#include "ui/UserADD.h"
#include "ui/uikit.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

using namespace kemsa;
using kemsa::guitest::Child;

namespace {

// The group file of main-list entry 1 in the sample book. Book copies it into each temporary
// folder, and the tests compare the entry dialog's file field against it.
const QString kGroupFile = QString::fromUtf8("친구들.kul");

// QTest::keyClicks passes Latin-1 only; Korean arrives as key events that
// carry their text, as a keyboard layout delivers them.
void Type(QWidget* target, const QString& text)
{
    // Each character goes out as its own press and release with Qt::Key_unknown, so the widget can
    // only use the event's text and not a key code. Typing "새목록" sends six events.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Window-level keys reach the active window only, as on a desktop.
bool Active(QWidget* window)
{
    // activateWindow may not take effect at once, so the wait follows it. Callers QVERIFY the
    // result before sending Return, Escape, Insert or Delete, which only the active window
    // handles.
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Replaces the whole text as a user would: focus, select all, Delete, then type. Plain Type would
// append to the text already in the field, as when an edit opens filled in.
void Retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    Type(edit, text);
}

// The main list as the setup dialog offers it to the entry dialog, counting
// the calls back.
struct MainOwner : EntryOwner {
    // Keeps a reference to the core's main list. Book declares core before mainList, so this owner
    // is destroyed first and never holds a dangling reference.
    explicit MainOwner(MainListModel& model) : list(model) {}
    int EntryCount() const override { return list.Count(); }
    int AddEntry(const RecipientRecord& record) override { return list.Add(record); }
    RecipientRecord* EntryAt(int k) override { return list.Get(k); }
    // Stores the last line index before passing it on. After an add to the three-entry book it is
    // 4, after editing entry 1 it is 1, and it stays 0 when nothing was refreshed.
    void RefreshLine(int k) override
    {
        refreshedLine = k;
        list.EntryChanged(k);
    }
    // Only counts the calls. An add is expected to cause one call and an edit none.
    void SelectLastLine() override { ++lastLineSelections; }
    uint64_t Generation() const override { return list.Generation(); }
    EntryListNotifier* Notifier() override { return &notifier; }
    // AppCore::DeleteMainEntry does not go through this owner, so the test emits listChanged by
    // hand. staleHandle uses it to separate the "told" case, where the dialog closes, from the
    // "not told" one, where it stays open.
    void NotifyListChanged() { emit notifier.listChanged(); }

    MainListModel& list;
    EntryListNotifier notifier;
    int refreshedLine = 0;
    int lastLineSelections = 0;
};

// An application folder holding the sample address book: main list
// 1 친구들 (group, 친구들.kul), 2 홍길동, 3 김:팀장; (persons); the group's
// file has 김철수, 이영희, 똠방각하, 박민수.
struct Book {
    // The folder and all it holds are removed with the Book, so each test and data row starts from
    // fresh copies of the fixtures.
    QTemporaryDir dir;
    QString exeDir;
    std::unique_ptr<AppCore> core;
    std::unique_ptr<MainOwner> mainList;

    Book()
    {
        QTEST_ASSERT(dir.isValid());
        // The trailing slash lets file names be appended directly, as in exeDir + name.
        exeDir = dir.path() + QLatin1Char('/');
        for (const QString& name : {QStringLiteral("listinfo.kms"), kGroupFile})
            QTEST_ASSERT(QFile::copy(QStringLiteral(KEMSA_FIXTURES_DIR "/") + name, exeDir + name));
        // AppCore gets a path inside the folder and a machine name. The next line checks that it
        // loaded the three main-list entries from listinfo.kms.
        core = std::make_unique<AppCore>(exeDir + QStringLiteral("kemsa"), std::string("testpc"));
        QTEST_ASSERT(core->MainList.Count() == 3);
        mainList = std::make_unique<MainOwner>(core->MainList);
    }

    // Converted to std::string so tests compare raw bytes against ui::Bytes of a QString.
    std::string MainName(int k) const { return std::string(core->MainList.Get(k)->Name()); }
};

// Members are numbered from 1 to Count inclusive. Names are compared as bytes after ui::Bytes
// converts the QString.
bool HasMemberNamed(const GroupList& list, const QString& name)
{
    for (int k = 1; k <= list.Members().Count(); ++k) {
        if (list.Members().Get(k)->Name() == ui::Bytes(name))
            return true;
    }
    return false;
}

}  // namespace

class EntryDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. The counter is reset and the hook
    // reinstalled, so each row counts only its own beeps.
    void init()
    {
        beeps_ = 0;
        ui::SetBeepHook([this]() { ++beeps_; });
    }
    // The hook captures this, so it is cleared once the test function ends.
    void cleanup() { ui::SetBeepHook({}); }

    // The ".kul" rule row by row. A bare name with no such file gets ".kul", while a name with an
    // extension or a trailing dot is kept as typed. When a file with exactly the typed name
    // exists, nothing is added. A dot inside the folder part is not an extension. A person's
    // number is stored unchanged.
    void addToMainList_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("existingFile");
        QTest::addColumn<QString>("stored");
        const QString bare = QString::fromUtf8("새목록");
        QTest::newRow("bare name, no such file") << true << bare << QString() << bare + ".kul";
        QTest::newRow("with an extension") << true << bare + ".txt" << QString() << bare + ".txt";
        QTest::newRow("ending in a dot") << true << bare + "." << QString() << bare + ".";
        QTest::newRow("bare name of an existing file") << true << bare << bare << bare;
        QTest::newRow("a dot only in the folder")
            << true << "old.d/" + bare << QString() << "old.d/" + bare + ".kul";
        // 253 letters plus ".kul" make 257 bytes, two over 255, so "ul" is dropped and ".k"
        // remains.
        QTest::newRow("cut to 255 bytes after .kul")
            << true << QString(253, QLatin1Char('a')) << QString()
            << QString(253, QLatin1Char('a')) + ".k";
        QTest::newRow("a person's number") << false << "0101234" << QString() << "0101234";
    }
    void addToMainList()
    {
        QFETCH(bool, group);
        QFETCH(QString, typed);
        QFETCH(QString, existingFile);
        QFETCH(QString, stored);
        Book book;
        // The file is created empty; only its name has to exist in the folder.
        if (!existingFile.isEmpty()) {
            QFile file(book.exeDir + existingFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        TUserADF dialog(book.exeDir);

        // Index 0 and no record open the dialog to add a new entry. The expected count rises from
        // 3 to 4.
        dialog.OpenEntry(book.mainList.get(), 0, true, nullptr);
        if (group)
            QTest::mouseClick(Child<QRadioButton>(dialog, "GRB"), Qt::LeftButton);
        QCOMPARE(Child<QLabel>(dialog, "SubLabel")->text(),
                 group ? QStringLiteral("File:") : ui::Ko("번호"));
        Type(Child<QLineEdit>(dialog, "NameEdit"), QString::fromUtf8("동창회"));
        // Type sends its events to a widget without moving focus. Focus is set here so that Return
        // is pressed in the number field.
        Child<QLineEdit>(dialog, "NumEdit")->setFocus();
        Type(Child<QLineEdit>(dialog, "NumEdit"), typed);
        QVERIFY(Active(&dialog));
        QTest::keyClick(Child<QLineEdit>(dialog, "NumEdit"), Qt::Key_Return);

        QVERIFY(!dialog.isVisible());
        QCOMPARE(book.core->MainList.Count(), 4);
        const RecipientRecord& added = *book.core->MainList.Get(4);
        QCOMPARE(ui::Text(added.Name()), QString::fromUtf8("동창회"));
        QCOMPARE(ui::Text(added.Info()), stored);
        QCOMPARE(added.att, group ? kKindGroup : kKindPerson);
        QCOMPARE(book.mainList->refreshedLine, 4);
        QCOMPARE(book.mainList->lastLineSelections, 1);
    }

    // Editing changes name and file only: no ".kul", kind and mark stay. Texts
    // longer than the record holds are cut between characters.
    void editGroupOfMainList()
    {
        Book book;
        TUserADF dialog(book.exeDir);
        RecipientRecord* group = book.core->GetMainEntry(1);

        dialog.OpenEntry(book.mainList.get(), 1, false, group);
        QCOMPARE(Child<QLineEdit>(dialog, "NumEdit")->text(), kGroupFile);
        QCOMPARE(Child<QLineEdit>(dialog, "NumEdit")->toolTip(), kGroupFile);
        // The stored name is expected to be 100 characters, so the cut drops the whole last
        // character rather than part of its bytes.
        Child<QLineEdit>(dialog, "NameEdit")->setText(QString(101, QChar(0xAC00)));  // 202 bytes
        // Retype is needed because the field opens holding kGroupFile. The new file is expected
        // back without ".kul", since an edit adds no extension.
        Retype(Child<QLineEdit>(dialog, "NumEdit"), QString::fromUtf8("다른목록"));
        QTest::mouseClick(Child<QPushButton>(dialog, "OkBt"), Qt::LeftButton);

        QVERIFY(!dialog.isVisible());
        QCOMPARE(ui::Text(group->Info()), QString::fromUtf8("다른목록"));
        QCOMPARE(ui::Text(group->Name()), QString(100, QChar(0xAC00)));
        QCOMPARE(group->att, kKindGroup);
        QCOMPARE(book.mainList->refreshedLine, 1);
        QCOMPARE(book.mainList->lastLineSelections, 0);
    }

    void escapeChangesNothing()
    {
        Book book;
        TUserADF dialog(book.exeDir);
        // "xyz" is appended to 홍길동 and then Escape is pressed. The name must stay as it was and no
        // line may be refreshed.
        dialog.OpenEntry(book.mainList.get(), 2, false, book.core->GetMainEntry(2));
        Type(Child<QLineEdit>(dialog, "NameEdit"), QStringLiteral("xyz"));
        QVERIFY(Active(&dialog));
        QTest::keyClick(Child<QLineEdit>(dialog, "NameEdit"), Qt::Key_Escape);

        QVERIFY(!dialog.isVisible());
        QCOMPARE(book.MainName(2), ui::Bytes(QString::fromUtf8("홍길동")));
        QCOMPARE(book.mainList->refreshedLine, 0);
    }

    // Every row first edits a group, so a lock left from the last use would show.
    void kindChoice_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<bool>("personEnabled");
        QTest::addColumn<bool>("groupEnabled");
        QTest::addColumn<bool>("groupChecked");
        QTest::newRow("add to the main list") << 0 << true << true << false;
        QTest::newRow("add in a list window") << 1 << true << false << false;
        QTest::newRow("edit a person of the main list") << 2 << true << false << false;
        QTest::newRow("edit a group of the main list") << 3 << false << true << true;
    }
    void kindChoice()
    {
        QFETCH(int, scenario);
        QFETCH(bool, personEnabled);
        QFETCH(bool, groupEnabled);
        QFETCH(bool, groupChecked);
        Book book;
        TUserListForm form(book.exeDir);
        TUserADF* dialog = form.EntryDialog();
        // The list window's own dialog is used, so case 1 can reach it through the window's
        // adduserBT button.
        dialog->OpenEntry(book.mainList.get(), 1, false, book.core->GetMainEntry(1));

        // Scenario numbers follow the data rows: 0 adds to the main list, 1 adds in a list window,
        // 2 edits a person and 3 edits a group.
        switch (scenario) {
        case 0:
            dialog->OpenEntry(book.mainList.get(), 0, true, nullptr);
            break;
        case 1:
            form.OpenGroup(1, book.core->GetMainEntry(1), true);
            QTest::mouseClick(Child<QPushButton>(form, "adduserBT"), Qt::LeftButton);
            break;
        case 2:
            dialog->OpenEntry(book.mainList.get(), 2, false, book.core->GetMainEntry(2));
            break;
        case 3:
            dialog->OpenEntry(book.mainList.get(), 1, false, book.core->GetMainEntry(1));
            break;
        }

        QVERIFY(dialog->isVisible());
        QCOMPARE(Child<QRadioButton>(dialog, "PRB")->isEnabled(), personEnabled);
        QCOMPARE(Child<QRadioButton>(dialog, "GRB")->isEnabled(), groupEnabled);
        QCOMPARE(Child<QRadioButton>(dialog, "GRB")->isChecked(), groupChecked);
        QCOMPARE(Child<QRadioButton>(dialog, "PRB")->isChecked(), !groupChecked);
        // ddbt is the file picker button. It is expected to be visible exactly when the group kind
        // is chosen.
        QCOMPARE(Child<QPushButton>(dialog, "ddbt")->isVisible(), groupChecked);
        QCOMPARE(Child<QLabel>(dialog, "SubLabel")->text(),
                 groupChecked ? QStringLiteral("File:") : ui::Ko("번호"));
    }

    // A member comes in unchecked, on a new selected line, whatever the
    // marks of the others.
    // Name, Tab, number, Enter: the number lands in the number field.
    void tabOrderIsNameNumberKind()
    {
        Book book;
        TUserADF dialog(book.exeDir);
        dialog.OpenEntry(book.mainList.get(), 0, true, nullptr);
        QVERIFY(Active(&dialog));
        auto* name = Child<QLineEdit>(dialog, "NameEdit");
        auto* number = Child<QLineEdit>(dialog, "NumEdit");
        // An add starts with focus in the name field.
        QCOMPARE(QApplication::focusWidget(), name);
        Type(name, QString::fromUtf8("새사람"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), number);
        Type(number, QStringLiteral("010-5555-6666"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Child<QRadioButton>(dialog, "PRB"));
        // After the second Tab, focus sits on PRB, so focus is moved back before Return is pressed
        // in the number field.
        number->setFocus();
        QTest::keyClick(number, Qt::Key_Return);

        QVERIFY(!dialog.isVisible());
        QCOMPARE(book.MainName(4), ui::Bytes(QString::fromUtf8("새사람")));
        QCOMPARE(std::string(book.core->MainList.Get(4)->Info()), "010-5555-6666");
    }

    // A person whose number holds no digit is not saved: a message says
    // why and the dialog stays with what was typed. A group's file needs none.
    void personNeedsADigitInTheNumber_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("refused");
        // A single digit anywhere is enough, as "x1" shows. Clearing the number of an existing
        // person is refused just like an empty new one.
        QTest::newRow("new person, empty number") << false << QString() << true;
        QTest::newRow("new person, no digit") << false << QStringLiteral("none") << true;
        QTest::newRow("edited person, number cleared") << true << QString() << true;
        QTest::newRow("new person, one digit") << false << QStringLiteral("x1") << false;
    }
    void personNeedsADigitInTheNumber()
    {
        QFETCH(bool, edit);
        QFETCH(QString, number);
        QFETCH(bool, refused);
        Book book;
        TUserADF dialog(book.exeDir);
        if (edit)
            dialog.OpenEntry(book.mainList.get(), 2, false, book.core->GetMainEntry(2));
        else
            dialog.OpenEntry(book.mainList.get(), 0, true, nullptr);
        QVERIFY(Active(&dialog));
        Retype(Child<QLineEdit>(dialog, "NameEdit"), QString::fromUtf8("새사람"));
        Retype(Child<QLineEdit>(dialog, "NumEdit"), number);
        QString message;
        // The refusal message is modal. It is answered from a timer armed before Return, so the
        // test does not block, and its text is kept for the check below.
        if (refused)
            guitest::AcceptNextMessage(&message);
        QTest::keyClick(Child<QLineEdit>(dialog, "NumEdit"), Qt::Key_Return);

        QCOMPARE(dialog.isVisible(), refused);
        // A refusal also beeps exactly once, through the hook set in init.
        QCOMPARE(beeps_, refused ? 1 : 0);
        if (refused) {
            QVERIFY(message.contains(QString::fromUtf8("숫자")));
            QCOMPARE(Child<QLineEdit>(dialog, "NameEdit")->text(), QString::fromUtf8("새사람"));
            QCOMPARE(Child<QLineEdit>(dialog, "NumEdit")->text(), number);
            QCOMPARE(book.core->MainList.Count(), 3);
            // Entry 2 keeps its old name when an edit is refused.
            QCOMPARE(book.MainName(2), ui::Bytes(QString::fromUtf8("홍길동")));
        } else {
            QCOMPARE(book.core->MainList.Count(), 4);
        }
    }

    void memberAddedInListWindowIsUnchecked()
    {
        Book book;
        TUserListForm form(book.exeDir);
        // Loads the four members of group entry 1's file into the window.
        form.OpenGroup(1, book.core->GetMainEntry(1), true);
        QCOMPARE(Child<QListWidget>(form, "USList")->count(), 4);

        QVERIFY(Active(&form));
        // Insert on the list opens the shared entry dialog to add a member. The window must be
        // active for the key to reach it.
        QTest::keyClick(Child<QListWidget>(form, "USList"), Qt::Key_Insert);
        TUserADF* dialog = form.EntryDialog();
        QVERIFY(dialog->isVisible());
        Type(Child<QLineEdit>(dialog, "NameEdit"), QString::fromUtf8("새사람"));
        Child<QLineEdit>(dialog, "NumEdit")->setFocus();
        Type(Child<QLineEdit>(dialog, "NumEdit"), QStringLiteral("010-9999-0000"));
        QTest::mouseClick(Child<QPushButton>(dialog, "OkBt"), Qt::LeftButton);

        QCOMPARE(Child<QListWidget>(form, "USList")->count(), 5);
        // Widget rows count from 0 and members from 1. The fifth member is row 4, Mark(5) and
        // Members().Get(5).
        QListWidgetItem* line = Child<QListWidget>(form, "USList")->item(4);
        QCOMPARE(line->text(), QString::fromUtf8("새사람 (010-9999-0000)"));
        QCOMPARE(line->checkState(), Qt::Unchecked);
        QVERIFY(line->isSelected());
        QCOMPARE(Child<QLabel>(form, "GLabel")->text(), QStringLiteral("List=5"));
        QVERIFY(!form.List().Mark(5));
        QCOMPARE(form.List().Members().Get(5)->att, kKindPerson);
    }

    void filePicker()
    {
        Book book;
        TUserADF dialog(book.exeDir);
        QStringList startFolders;
        const QString picked = book.exeDir + QString::fromUtf8("모임/골라.kul");
        QVERIFY(QDir(book.exeDir).mkdir(QString::fromUtf8("모임")));
        // The picker is replaced so no real file dialog opens. The lambda records the folder each
        // call starts in and always returns the same path.
        dialog.SetFilePicker([&](QWidget*, const QString& folder) {
            startFolders << folder;
            return picked;
        });
        dialog.OpenEntry(book.mainList.get(), 0, true, nullptr);
        QTest::mouseClick(Child<QRadioButton>(dialog, "GRB"), Qt::LeftButton);

        QTest::mouseClick(Child<QPushButton>(dialog, "ddbt"), Qt::LeftButton);
        // The first click starts in the application folder. The second starts in the folder of the
        // file picked before, written without a trailing slash.
        QTest::mouseClick(Child<QPushButton>(dialog, "ddbt"), Qt::LeftButton);

        QCOMPARE(Child<QLineEdit>(dialog, "NumEdit")->text(), picked);
        QCOMPARE(Child<QLineEdit>(dialog, "NumEdit")->toolTip(), picked);
        QCOMPARE(startFolders, QStringList({book.exeDir, book.exeDir + QString::fromUtf8("모임")}));
    }

    // The dialog edits member 2 (이영희) of the group, or main-list entry 2
    // (홍길동), while something else changes the list.
    void staleHandle_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("stillOpen");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("beeps");
        // Adding a member after it or toggling a mark leaves the dialog open, and the rename lands
        // on 이영희. Deleting an earlier member or the member itself, or reopening the group, closes
        // the dialog unwritten. On the main list, a deletion without notice leaves the dialog
        // open, but Ok only beeps.
        QTest::newRow("list window: a member added") << 0 << true << true << 0;
        QTest::newRow("list window: a mark toggled") << 1 << true << true << 0;
        QTest::newRow("list window: an earlier member deleted") << 2 << false << false << 0;
        QTest::newRow("list window: the member deleted") << 3 << false << false << 0;
        QTest::newRow("list window: the group reopened") << 4 << false << false << 0;
        QTest::newRow("main list: an earlier entry deleted, not told") << 5 << true << false << 1;
        QTest::newRow("main list: an earlier entry deleted and told") << 6 << false << false << 0;
    }
    void staleHandle()
    {
        QFETCH(int, change);
        QFETCH(bool, stillOpen);
        QFETCH(bool, written);
        QFETCH(int, beeps);
        Book book;
        TUserListForm form(book.exeDir);
        form.OpenGroup(1, book.core->GetMainEntry(1), true);
        TUserADF* dialog = form.EntryDialog();
        // Rows 5 and 6 edit main-list entry 2; the others edit member 2 of the group.
        const bool mainList = change >= 5;
        if (mainList) {
            dialog->OpenEntry(book.mainList.get(), 2, false, book.core->GetMainEntry(2));
        } else {
            QVERIFY(Active(&form));
            // Row 1 of the widget is member 2, 이영희. Return opens it for editing.
            Child<QListWidget>(form, "USList")->setCurrentRow(1);
            QTest::keyClick(Child<QListWidget>(form, "USList"), Qt::Key_Return);
        }
        QVERIFY(dialog->isVisible());
        const QString newName = QStringLiteral("renamed");
        Retype(Child<QLineEdit>(dialog, "NameEdit"), newName);

        switch (change) {
        case 0:
            form.AddUserEntry(RecipientRecord::Make("x", kKindPerson, "1"));
            form.RefreshUserLine(5);
            break;
        case 1:
            Child<QListWidget>(form, "USList")->item(1)->setCheckState(Qt::Checked);
            break;
        case 2:
        case 3:
            QVERIFY(Active(&form));
            // Row 0 is a member before the edited one; row 1 is the edited member itself.
            Child<QListWidget>(form, "USList")->setCurrentRow(change == 2 ? 0 : 1);
            QTest::keyClick(Child<QListWidget>(form, "USList"), Qt::Key_Delete);
            break;
        case 4:
            form.OpenGroup(1, book.core->GetMainEntry(1), true);
            break;
        case 5:
        case 6:
            // Deleting entry 1 moves 홍길동 from 2 to 1. The final check expects it there with its
            // name unchanged.
            book.core->DeleteMainEntry(1);
            if (change == 6)
                book.mainList->NotifyListChanged();
            break;
        }

        QCOMPARE(dialog->isVisible(), stillOpen);
        // Ok is pressed only where the dialog survived. Either way it must be closed afterwards.
        if (stillOpen)
            QTest::mouseClick(Child<QPushButton>(dialog, "OkBt"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(beeps_, beeps);
        // Both the group and the whole main list are searched, so a rename written into the wrong
        // entry also counts as written.
        bool renamed = HasMemberNamed(form.List(), newName);
        for (int k = 1; k <= book.core->MainList.Count(); ++k)
            renamed = renamed || book.MainName(k) == ui::Bytes(newName);
        QCOMPARE(renamed, written);
        if (mainList)
            QCOMPARE(book.MainName(1), ui::Bytes(QString::fromUtf8("홍길동")));
        else if (!written && change != 3)
            QVERIFY(HasMemberNamed(form.List(), QString::fromUtf8("이영희")));
    }

private:
    // Counts beeps in the current row; it is reset in init.
    int beeps_ = 0;
};

// Builds the main function that runs every private slot. The moc include is needed because a
// Q_OBJECT class lives in this .cpp.
QTEST_MAIN(EntryDialogTest)
#include "entrydialog_test.moc"
