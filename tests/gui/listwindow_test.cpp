// The recipient list window over a copy of the sample group 친구들
// (김철수 chk 1, 이영희 chk 0, 똠방각하 without chk, 박민수 chk 2): opening,
// adding, deleting, drag reordering with real mouse events, OK and Escape,
// and the window-level keys.
#include "core/ini.h"
#include "gui/guitest.h"
#include "recipients/record.h"
#include "ui/ULform.h"
#include "ui/UserADD.h"
#include "ui/uikit.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <string>

using namespace kemsa;
using kemsa::guitest::Child;

namespace {

// The fixture's file name serves both as the copy source under KEMSA_FIXTURES_DIR and as the file
// the window reads and saves inside the temporary folder, so each test starts from an untouched
// copy.
const QString kGroupFile = QString::fromUtf8("친구들.kul");

// The lines as "text|mark", mark 1 for a checked line.
QStringList Lines(const QListWidget* list)
{
    // Rows are read in the list's visual order, so a drag shows up as a reordered result. Any
    // state other than Qt::Checked counts as mark 0.
    QStringList lines;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        lines << item->text() + (item->checkState() == Qt::Checked ? "|1" : "|0");
    }
    return lines;
}

// The members a user-list file holds, as "name|chk", in file order.
QStringList Saved(const QString& path)
{
    // The count comes from [info] count and defaults to "0", so a missing file or key gives an
    // empty list. std::stoi throws on a count that is not a number, which fails the test rather
    // than reading as zero.
    const IniDocument doc = IniFile::Load(path);
    QStringList members;
    const int count = std::stoi(doc.Value("info", "count", "0"));
    // Members are numbered from 1 in sections i1, i2 and so on. With count 3 the loop reads i1 to
    // i3 and ignores any later section.
    for (int k = 1; k <= count; ++k) {
        const std::string section = "i" + std::to_string(k);
        // chk is taken as stored, so an absent key leaves nothing after the bar, as in "name|".
        members << ui::Text(doc.Value(section, "name", "")) + "|" +
                       ui::Text(doc.Value(section, "chk", ""));
    }
    return members;
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so comparing it with an earlier read
    // of an existing file fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Window-level keys reach the active window only, as on a desktop.
bool Active(QWidget* window)
{
    // activateWindow only asks for activation. The wait's result goes to QVERIFY, so a refused
    // activation fails the test instead of letting window-level keys miss the form.
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

void Type(QWidget* target, const QString& text)
{
    // Each QChar is sent as a press and release to the target itself, not to the focus widget,
    // with Qt::Key_unknown and the character as the event text. A character outside the Basic
    // Multilingual Plane would go out as two events, one per surrogate.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QPoint LineCentre(const QListWidget* list, int row)
{
    // visualItemRect is in viewport coordinates, which is why the mouse events in the drag and
    // double-click tests go to the list's viewport.
    return list->visualItemRect(list->item(row)).center();
}

// The lines expected right after opening the fixture. A chk of 1 and a missing chk show as
// checked; chk 0 and chk 2 show as unchecked.
const QStringList kShown = {
    QString::fromUtf8("김철수 (010-1111-2222)|1"),
    QString::fromUtf8("이영희 (010-3333-4444)|0"),
    QString::fromUtf8("똠방각하 (019-555-6666)|1"),
    QString::fromUtf8("박민수 (016-777-8888)|0"),
};

}  // namespace

// Each slot builds its own TUserListForm over exeDir_, the folder that holds the group file. init
// resets group_ and the beep counter before every slot.
class ListWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The temporary folder lives as long as the test object, so all slots share it and init
        // has to restore the group file each time.
        QVERIFY(dir_.isValid());
        exeDir_ = dir_.path() + QLatin1Char('/');
        // QFile::copy refuses to overwrite, so the copy a previous slot saved over is removed
        // first; otherwise the copy below fails.
        QFile::remove(exeDir_ + kGroupFile);
        QVERIFY(
            QFile::copy(QStringLiteral(KEMSA_FIXTURES_DIR "/") + kGroupFile, exeDir_ + kGroupFile));
        // The record carries the display name and the file name relative to exeDir_. The title
        // check in opensGroupWithMarks shows the file resolved against that folder.
        group_ = RecipientRecord::Make(ui::Bytes(QString::fromUtf8("친구들")), kKindGroup,
                                       ui::Bytes(kGroupFile));
        beeps_ = 0;
        // Each beep increments beeps_ so slots can assert counts. cleanup installs an empty hook,
        // so the lambda capturing this stays installed for one slot only.
        ui::SetBeepHook([this]() { ++beeps_; });
    }
    void cleanup() { ui::SetBeepHook({}); }

    void opensGroupWithMarks()
    {
        TUserListForm form(exeDir_);
        QCOMPARE(form.windowTitle(), QStringLiteral("UserList"));
        // Opening the existing fixture returns true without a beep. The label counts four members,
        // and the title appends the full file path in brackets to the group name.
        QVERIFY(form.OpenGroup(1, &group_, true));
        QCOMPARE(beeps_, 0);
        QCOMPARE(Lines(Child<QListWidget>(form, "USList")), kShown);
        QCOMPARE(Child<QLabel>(form, "GLabel")->text(), QStringLiteral("List=4"));
        QCOMPARE(form.windowTitle(), QString::fromUtf8("친구들[") + exeDir_ + kGroupFile + "]");
    }

    void missingFileThenFirstMember()
    {
        const QString name = QString::fromUtf8("새모임.kul");
        // A file name the temporary folder does not hold, so opening it fails.
        const RecipientRecord group = RecipientRecord::Make("new", kKindGroup, ui::Bytes(name));
        TUserListForm form(exeDir_);
        // The spy records mainLineChanged; its first argument is expected to be the number given
        // to OpenGroup.
        QSignalSpy mainLine(&form, &TUserListForm::mainLineChanged);

        // A missing file makes OpenGroup return false with one beep. The window is still set up
        // for that file, with an empty list, List=0 and the path in the title, so members can be
        // added and saved to a new file.
        QVERIFY(!form.OpenGroup(3, &group, true));
        QCOMPARE(beeps_, 1);
        QCOMPARE(Child<QListWidget>(form, "USList")->count(), 0);
        QCOMPARE(Child<QLabel>(form, "GLabel")->text(), QStringLiteral("List=0"));
        QCOMPARE(form.windowTitle(), "new[" + exeDir_ + name + "]");

        QVERIFY(Active(&form));
        QTest::mouseClick(Child<QPushButton>(form, "adduserBT"), Qt::LeftButton);
        // The add button's click leaves its dialog in EntryDialog. Its fields are filled by
        // synthetic key events and confirmed with the dialog's own OK button.
        TUserADF* dialog = form.EntryDialog();
        Type(Child<QLineEdit>(dialog, "NameEdit"), QString::fromUtf8("첫사람"));
        Child<QLineEdit>(dialog, "NumEdit")->setFocus();
        Type(Child<QLineEdit>(dialog, "NumEdit"), QStringLiteral("010-0000-0001"));
        QTest::mouseClick(Child<QPushButton>(dialog, "OkBt"), Qt::LeftButton);
        // Confirming the dialog adds the member at once: the label goes from List=0 to List=1
        // before anything is saved.
        QCOMPARE(Child<QLabel>(form, "GLabel")->text(), QStringLiteral("List=1"));
        // Cleared so the count below covers only what the form's OK emits.
        mainLine.clear();
        QTest::mouseClick(Child<QPushButton>(form, "OkBt"), Qt::LeftButton);

        // OK hides the form and creates the file with count 1 and the new member saved with chk 0.
        // It emits mainLineChanged once, carrying the 3 that OpenGroup was given.
        QVERIFY(!form.isVisible());
        QCOMPARE(IniFile::Read(exeDir_ + name, "info", "count", ""), std::string("1"));
        QCOMPARE(Saved(exeDir_ + name), QStringList({QString::fromUtf8("첫사람|0")}));
        QCOMPARE(mainLine.count(), 1);
        QCOMPARE(mainLine.at(0).at(0).toInt(), 3);
    }

    void deleteMovesSelection_data()
    {
        // line is the row deleted; selectedAfter is the row expected to be selected afterwards, or
        // -1 for none.
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("selectedAfter");
        // Deleting row 1 (이영희) moves 똠방각하 up into row 1, which stays selected. Deleting row 3, the
        // last, leaves nothing to select.
        QTest::newRow("a middle line: the next member moves up") << 1 << 1;
        QTest::newRow("the last line: nothing selected") << 3 << -1;
    }
    void deleteMovesSelection()
    {
        QFETCH(int, line);
        QFETCH(int, selectedAfter);
        TUserListForm form(exeDir_);
        form.OpenGroup(1, &group_, true);
        QVERIFY(Active(&form));
        Child<QListWidget>(form, "USList")->setCurrentRow(line);

        QTest::mouseClick(Child<QPushButton>(form, "DeleteUserBT"), Qt::LeftButton);

        QStringList expected = kShown;
        expected.removeAt(line);
        QCOMPARE(Lines(Child<QListWidget>(form, "USList")), expected);
        QCOMPARE(Child<QLabel>(form, "GLabel")->text(), QStringLiteral("List=3"));
        const QList<QListWidgetItem*> selected =
            Child<QListWidget>(form, "USList")->selectedItems();
        if (selectedAfter < 0) {
            QVERIFY(selected.isEmpty());
        } else {
            QCOMPARE(selected.size(), 1);
            QCOMPARE(Child<QListWidget>(form, "USList")->row(selected.first()), selectedAfter);
        }
        // The model lost the same member: what is saved is what is shown.
        QTest::mouseClick(Child<QPushButton>(form, "OkBt"), Qt::LeftButton);
        QCOMPARE(Saved(exeDir_ + kGroupFile).size(), 3);
        QVERIFY(!Saved(exeDir_ + kGroupFile).join(',').contains(kShown[line].section(' ', 0, 0)));
    }

    // Mouse down on one line and up on another moves that line, its member
    // and its mark. The first line is unchecked beforehand, so the marks of
    // the lines differ from their positions' old ones.
    void dragReorders_data()
    {
        // from and to are the rows pressed and released on. For each row after the drag, order
        // gives the index of the pre-drag row it should show.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("order");
        // With before = 김철수|0, 이영희|0, 똠방각하|1, 박민수|0, the result is 똠방각하|1, 김철수|0, 이영희|0, 박민수|0.
        // The dragged line goes in at the target row and the rows between shift down one.
        QTest::newRow("third onto first") << 2 << 0 << QList<int>{2, 0, 1, 3};
        // Dragging down, row 0 lands at row 2 and rows 1 and 2 move up one: 이영희, 똠방각하, 김철수, 박민수.
        QTest::newRow("first onto third") << 0 << 2 << QList<int>{1, 2, 0, 3};
        QTest::newRow("press and release on one line") << 1 << 1 << QList<int>{0, 1, 2, 3};
    }
    void dragReorders()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, order);
        TUserListForm form(exeDir_);
        form.OpenGroup(1, &group_, true);
        // The window must be exposed so the item rectangles used as mouse positions are laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // With this untick, in "third onto first" row 0 must go from mark 0 to mark 1. Marks left
        // by position instead of moving with their lines would fail the comparison.
        Child<QListWidget>(form, "USList")->item(0)->setCheckState(Qt::Unchecked);
        QStringList before = Lines(Child<QListWidget>(form, "USList"));

        QWidget* viewport = Child<QListWidget>(form, "USList")->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {},
                          LineCentre(Child<QListWidget>(form, "USList"), from));
        // When the press and release rows differ, an application override cursor is required by
        // the time the press returns. A press and release on one row need not set one.
        QVERIFY(from == to || QApplication::overrideCursor());
        QTest::mouseMove(viewport, LineCentre(Child<QListWidget>(form, "USList"), to));
        QTest::mouseRelease(viewport, Qt::LeftButton, {},
                            LineCentre(Child<QListWidget>(form, "USList"), to));

        // Every row requires that no override cursor remains after the release, including the row
        // without a move.
        QVERIFY(!QApplication::overrideCursor());
        QStringList expected;
        for (const int k : order)
            expected << before[k];
        QCOMPARE(Lines(Child<QListWidget>(form, "USList")), expected);
        QTest::mouseClick(Child<QPushButton>(form, "OkBt"), Qt::LeftButton);
        QStringList saved;
        for (const QString& line : expected)
            saved << line.section(' ', 0, 0) + "|" + line.section('|', 1);
        QCOMPARE(Saved(exeDir_ + kGroupFile), saved);
    }

    void okOnEmptiedListLeavesFile()
    {
        // Raw bytes are taken before opening, so any rewrite of the file is caught, not just a
        // change of members.
        const QByteArray before = Bytes(exeDir_ + kGroupFile);
        TUserListForm form(exeDir_);
        form.OpenGroup(1, &group_, true);
        QVERIFY(Active(&form));
        // Rows are deleted one at a time with the Delete key on row 0. The loop stops when the
        // count reaches 0.
        while (Child<QListWidget>(form, "USList")->count() > 0) {
            Child<QListWidget>(form, "USList")->setCurrentRow(0);
            QTest::keyClick(Child<QListWidget>(form, "USList"), Qt::Key_Delete);
        }
        QCOMPARE(Child<QLabel>(form, "GLabel")->text(), QStringLiteral("List=0"));

        QTest::mouseClick(Child<QPushButton>(form, "OkBt"), Qt::LeftButton);

        QVERIFY(!form.isVisible());
        // OK on an emptied list still closes the window but leaves the file byte for byte as it
        // was.
        QCOMPARE(Bytes(exeDir_ + kGroupFile), before);
    }

    void escapeDiscardsEdits()
    {
        const QByteArray before = Bytes(exeDir_ + kGroupFile);
        TUserListForm form(exeDir_);
        form.OpenGroup(1, &group_, true);
        QVERIFY(Active(&form));
        Child<QListWidget>(form, "USList")->setCurrentRow(0);
        QTest::keyClick(Child<QListWidget>(form, "USList"), Qt::Key_Delete);
        // After the delete, row 0 is 이영희, which the file holds unchecked, so ticking it is a
        // second unsaved edit.
        Child<QListWidget>(form, "USList")->item(0)->setCheckState(Qt::Checked);

        // Escape closes without saving. The bytes are unchanged, and reopening shows the fixture's
        // four lines, so OpenGroup reloads from the file rather than keeping the edited list.
        QTest::keyClick(Child<QListWidget>(form, "USList"), Qt::Key_Escape);

        QVERIFY(!form.isVisible());
        QCOMPARE(Bytes(exeDir_ + kGroupFile), before);
        form.OpenGroup(1, &group_, true);
        QCOMPARE(Lines(Child<QListWidget>(form, "USList")), kShown);
    }

    // Keys act at window level: a focused button must not take Enter for
    // itself, and the list need not have the focus.
    void keysWhateverHasFocus_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        // Each row pairs a key with a control other than the one that would usually take it.
        // Delete on OK, Enter on Cancel and Escape on the add button check that the form, not the
        // focused control, handles the key.
        QTest::newRow("Delete on Ok") << "OkBt" << int(Qt::Key_Delete);
        QTest::newRow("Insert on the list") << "USList" << int(Qt::Key_Insert);
        QTest::newRow("Enter on Cancel") << "CancelBT" << int(Qt::Key_Return);
        QTest::newRow("keypad Enter on 삭제") << "DeleteUserBT" << int(Qt::Key_Enter);
        QTest::newRow("Escape on 추가") << "adduserBT" << int(Qt::Key_Escape);
    }
    void keysWhateverHasFocus()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        TUserListForm form(exeDir_);
        form.OpenGroup(1, &group_, true);
        QVERIFY(Active(&form));
        // Row 1, 이영희, is current, so Delete removes it and either Enter opens it for editing.
        Child<QListWidget>(form, "USList")->setCurrentRow(1);
        const QHash<QString, QWidget*> controls = {
            {"USList", Child<QListWidget>(form, "USList")},
            {"OkBt", Child<QPushButton>(form, "OkBt")},
            {"CancelBT", Child<QPushButton>(form, "CancelBT")},
            {"DeleteUserBT", Child<QPushButton>(form, "DeleteUserBT")},
            {"adduserBT", Child<QPushButton>(form, "adduserBT")},
        };
        QWidget* target = controls.value(focus);
        target->setFocus();
        // Focus must really land on the target, or the key would test a different widget.
        QCOMPARE(QApplication::focusWidget(), target);

        // The keypad Enter is sent with KeypadModifier, as a real keypad key is; all other keys
        // are sent with no modifier.
        QTest::keyClick(target, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

        // Fetched before the switch; only the Insert, Return and Enter cases use it.
        TUserADF* dialog = form.EntryDialog();
        switch (key) {
        case Qt::Key_Delete:
            // Delete removes the current row even while OK has focus, and the form stays open.
            QCOMPARE(Child<QListWidget>(form, "USList")->count(), 3);
            QVERIFY(form.isVisible());
            break;
        case Qt::Key_Insert:
            // Insert opens the dialog as a new entry, with the GRB radio button disabled.
            QVERIFY(dialog->isVisible() && dialog->IsNewEntry());
            QVERIFY(!Child<QRadioButton>(dialog, "GRB")->isEnabled());
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Either Enter opens the current member, 이영희, for editing without closing the form or
            // changing the count, even with Cancel focused.
            QVERIFY(form.isVisible());
            QCOMPARE(Child<QListWidget>(form, "USList")->count(), 4);
            QVERIFY(dialog->isVisible() && !dialog->IsNewEntry());
            QCOMPARE(Child<QLineEdit>(dialog, "NameEdit")->text(), QString::fromUtf8("이영희"));
            break;
        case Qt::Key_Escape:
            // Escape closes the form even with the add button focused.
            QVERIFY(!form.isVisible());
            break;
        }
    }

    void doubleClickEdits()
    {
        TUserListForm form(exeDir_);
        form.OpenGroup(1, &group_, true);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A double-click as the system delivers it: a click, then the
        // double-click event and its release.
        QWidget* viewport = Child<QListWidget>(form, "USList")->viewport();
        // Row 2 holds 똠방각하, whose name the dialog must show.
        const QPoint at = LineCentre(Child<QListWidget>(form, "USList"), 2);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        TUserADF* dialog = form.EntryDialog();
        // The event sequence opens the entry dialog on that member, with GRB disabled as for any
        // list member.
        QVERIFY(dialog->isVisible());
        QCOMPARE(Child<QLineEdit>(dialog, "NameEdit")->text(), QString::fromUtf8("똠방각하"));
        QVERIFY(!Child<QRadioButton>(dialog, "GRB")->isEnabled());
    }

    // The file cannot be written (its folder became a plain file): the user
    // is told which file, and the window stays open with the edits.
    void failedSaveIsReported()
    {
        // The group file is sub/list.kul, inside a folder that exists while the form opens.
        QVERIFY(QDir(exeDir_).mkdir("sub"));
        const RecipientRecord group = RecipientRecord::Make("g", kKindGroup, "sub/list.kul");
        TUserListForm form(exeDir_);
        form.OpenGroup(1, &group, true);
        // The folder is then replaced by an empty plain file named sub, so any write to
        // sub/list.kul must fail.
        QVERIFY(QDir(exeDir_).rmdir("sub"));
        QFile blocker(exeDir_ + "sub");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A member is added through the form's API so the list is not empty;
        // okOnEmptiedListLeavesFile shows OK on an empty list does not write the file.
        form.AddUserEntry(RecipientRecord::Make("a", kKindPerson, "1"));
        form.RefreshUserLine(1);

        QString message;
        // The message text is captured through AcceptNextMessage before the click that should
        // raise the message box.
        guitest::AcceptNextMessage(&message);
        QTest::mouseClick(Child<QPushButton>(form, "OkBt"), Qt::LeftButton);

        // The message must contain the path in native separators, and the form must stay open with
        // its one member.
        QVERIFY(message.contains(QString::fromUtf8("저장하지 못했습니다")));
        QVERIFY(message.contains(QDir::toNativeSeparators(exeDir_ + "sub/list.kul")));
        QVERIFY(form.isVisible());
        QCOMPARE(Child<QListWidget>(form, "USList")->count(), 1);
    }

private:
    // Shared by all slots; see init.
    QTemporaryDir dir_;
    QString exeDir_;
    // Rebuilt from the fixture's name by init before every slot.
    RecipientRecord group_{};
    int beeps_ = 0;
};

QTEST_MAIN(ListWindowTest)
#include "listwindow_test.moc"
