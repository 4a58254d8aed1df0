// Who receives a message, with the main window and the setup dialog used
// side by side as a user uses them: the main list is one model, the setup
// dialog edits a copy of it that OK commits and Cancel drops, and a send
// goes to the entry the drop-down shows. The sample address book: main list
// 1 친구들 (a group of four in 친구들.kul, the first and third ticked),
// 2 홍길동, 3 김:팀장;.
#include "gui/desk.h"
#include "gui/guitest.h"
#include "gui/mainwindowfixture.h"
#include "support/gatewaysim.h"

#include "app/appcore.h"
#include "recipients/grouplist.h"
#include "recipients/listfiles.h"
#include "ui/Setupf.h"
#include "ui/ULform.h"
#include "ui/UserADD.h"
#include "ui/uikit.h"
#include "widgets/SlidePan.h"

#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace kemsa;
using namespace kemsa::guitest;
using kemsa::test::GatewaySim;

namespace {

const char* const kPersonSent = "홍길동:01012345678;";

}  // namespace

class SendTargetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui::ApplyKoreanFont(); }

    // The user deletes the first line in the setup dialog, then cancels (or
    // leaves the dialog open), picks 홍길동 in the drop-down and sends: the
    // message goes to 홍길동, whose line the drop-down shows.
    void uncommittedEditsNeverRedirectASend_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("dialog left open") << false;
    }
    void uncommittedEditsNeverRedirectASend()
    {
        QFETCH(bool, cancel);
        GatewaySim sim;
        QVERIFY(sim.ok());
        Desk desk(sim.Port());
        desk.OpenRecipients();
        desk.DeleteLine(0);
        QCOMPARE(Rows(Child<QListView>(desk.setup, "GList")), 2);
        if (cancel)
            QTest::mouseClick(Child<QPushButton>(desk.setup, "CancelBT"), Qt::LeftButton);

        // The drop-down still shows the whole main list.
        QCOMPARE(Rows(desk.DropDown()->view()), 3);
        PickLine(desk.DropDown(), 1);
        QVERIFY(desk.DropDown()->currentText().startsWith(U("홍길동")));
        desk.Send(QStringLiteral("hello"));

        QCOMPARE(desk.main->StatusText(), U("전송완료"));
        const auto submits = sim.Records(QStringLiteral("submit"));
        QCOMPARE(submits.size(), size_t(1));
        QCOMPARE(RecordText(submits[0], "recipients"), U(kPersonSent));
        // Cancel dropped the copy: the next opening shows the list as it is.
        if (cancel) {
            desk.OpenRecipients();
            QCOMPARE(Rows(Child<QListView>(desk.setup, "GList")), 3);
        }
    }

    // The setup button while the dialog is open brings it forward with the
    // edits under way.
    void setupButtonKeepsTheEditsOfAnOpenDialog()
    {
        Desk desk(1);
        desk.OpenRecipients();
        desk.DeleteLine(0);
        QTest::mouseClick(Child<QPushButton>(desk.main, "SetBt"), Qt::LeftButton);
        QVERIFY(desk.setup->isVisible());
        QCOMPARE(Rows(Child<QListView>(desk.setup, "GList")), 2);
        QCOMPARE(Child<QLabel>(desk.setup, "GLabel")->text(), QStringLiteral("main list (2)"));
    }

    // OK with the picked person still in the list: it stays the target,
    // wherever its line moved.
    void okKeepsThePickedPerson()
    {
        GatewaySim sim;
        QVERIFY(sim.ok());
        Desk desk(sim.Port());
        PickLine(desk.DropDown(), 1);
        const RecipientRecord* picked = desk.main->Core().SendTargetRef;
        desk.main->ShowStatus(QStringLiteral("before"));
        desk.OpenRecipients();
        desk.DeleteLine(0);
        desk.Ok();

        QVERIFY(!desk.setup->isVisible());
        QCOMPARE(desk.main->Core().SendTargetRef, picked);
        QCOMPARE(desk.DropDown()->currentIndex(), 0);
        QVERIFY(desk.DropDown()->currentText().startsWith(U("홍길동")));
        QCOMPARE(Rows(desk.DropDown()->view()), 2);
        QVERIFY(!Child<TSlidePanel>(desk.main, "NumListSP")->isVisible());
        QCOMPARE(desk.main->StatusText(), QStringLiteral("before"));
        desk.Send(QStringLiteral("hello"));
        QCOMPARE(RecordText(sim.Records(QStringLiteral("submit")).at(0), "recipients"),
                 U(kPersonSent));
    }

    // OK with the picked group still in the list: the ticks the user set stay.
    void okKeepsTheTicksOfThePickedGroup()
    {
        Desk desk(1);
        ClickCheck(desk.CheckList(), 1);
        QCOMPARE(Checks(desk.CheckList()), (QList<bool>{true, true, true, false}));
        desk.OpenRecipients();
        desk.DeleteLine(1);
        desk.Ok();

        QVERIFY(Child<TSlidePanel>(desk.main, "NumListSP")->isVisible());
        QCOMPARE(Checks(desk.CheckList()), (QList<bool>{true, true, true, false}));
        QCOMPARE(desk.main->Core().SendTargetRef, desk.main->Core().GetMainEntry(1));
    }

    // OK after the picked entry was deleted: the first entry takes its
    // place, and the status bar says so.
    void deletedTargetFallsBackToTheFirstEntry()
    {
        Desk desk(1);
        PickLine(desk.DropDown(), 1);
        desk.OpenRecipients();
        desk.DeleteLine(1);
        desk.Ok();

        QCOMPARE(desk.main->Core().SendTargetRef, desk.main->Core().GetMainEntry(1));
        QCOMPARE(desk.DropDown()->currentIndex(), 0);
        QVERIFY(Child<TSlidePanel>(desk.main, "NumListSP")->isVisible());
        QCOMPARE(desk.main->StatusText(),
                 U("받는 사람이 목록에서 지워져 첫 항목으로 바뀌었습니다: 친구들"));
        QCOMPARE(SavedMainNames(desk), (QStringList{U("친구들"), U("김:팀장;")}));
    }

    // A member added to the group and saved in its list window: the count in
    // the drop-down and in the setup dialog follows, and the target group's
    // check list shows the new member beside the ticks the user set.
    void groupCountFollowsASavedGroupFile()
    {
        Desk desk(1);
        ClickCheck(desk.CheckList(), 1);
        QVERIFY(desk.DropDown()->currentText().startsWith(U("<친구들>(4)")));
        desk.OpenRecipients();
        auto* list = Child<QListView>(desk.setup, "GList");
        SetCurrentRow(list, 0);
        QTest::keyClick(list, Qt::Key_Return, Qt::AltModifier);
        QVERIFY(desk.list->isVisible());
        desk.list->AddUserEntry(
            RecipientRecord::Make(ui::Bytes(U("새친구")), kKindPerson, "010-7777-8888", 1));
        QTest::mouseClick(Child<QPushButton>(desk.list, "OkBt"), Qt::LeftButton);

        QVERIFY(desk.DropDown()->currentText().startsWith(U("<친구들>(5)")));
        QVERIFY(LineText(list, 0).startsWith(U("<친구들>(5)")));
        QCOMPARE(Checks(desk.CheckList()), (QList<bool>{true, true, true, false, true}));
        QCOMPARE(LineText(desk.CheckList(), 4), U("새친구 (010-7777-8888)"));
    }

private:
    static QStringList SavedMainNames(const Desk& desk)
    {
        RecipientList saved;
        LoadMainList(saved, desk.main->Core().ListIndexPath);
        QStringList names;
        for (int k = 1; k <= saved.Count(); ++k)
            names << ui::Text(saved.Get(k)->Name());
        return names;
    }
};

QTEST_MAIN(SendTargetTest)
#include "sendtarget_test.moc"
