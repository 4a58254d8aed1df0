// Contacts in and out through the windows, as a user does it: a file is
// picked, every row is seen in the preview with what it will become, the
// target is chosen, and only the confirmation writes. Then a send to the
// imported group reaches exactly the numbers it names once each.
// The sample address book: main list 1 친구들 (a group of four in
// 친구들.kul), 2 홍길동 010-1234-5678, 3 김:팀장; (02) 555-1212.
#include "gui/desk.h"
#include "gui/guitest.h"
#include "gui/mainwindowfixture.h"
#include "support/contactfixtures.h"
#include "support/gatewaysim.h"

#include "app/appcore.h"
#include "core/codepage.h"
#include "recipients/contactfiles.h"
#include "recipients/grouplist.h"
#include "recipients/listfiles.h"
#include "ui/Setupf.h"
#include "ui/ULform.h"
#include "ui/UserADD.h"
#include "ui/contactsui.h"
#include "ui/uikit.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace kemsa;
using namespace kemsa::guitest;
using kemsa::test::GatewaySim;

namespace {

// What the preview showed: the text of every cell, row by row.
QList<QStringList> TableText(QTableView* table)
{
    QList<QStringList> rows;
    const QAbstractItemModel* m = table->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        rows << cells;
    }
    return rows;
}

QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A radio button is clicked on its mark, where a user clicks it (a button
// wider than its text takes no click beyond it).
void ClickRadio(QRadioButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void PickFile(const QString& path, const QString& savePath = QString())
{
    ui::SetContactFilePickers({[path](QWidget*) { return path; },
                               [savePath](QWidget*, const QString&) { return savePath; }});
}

}  // namespace

class ContactsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui::ApplyKoreanFont(); }
    void init()
    {
        ui::SetBeepHook([this]() { ++beeps_; });
    }
    void cleanup()
    {
        ui::SetBeepHook({});
        ui::SetContactFilePickers({});
        beeps_ = 0;
    }

    // A CSV goes into a new group with every row, the group is picked in
    // the main window and sent to: the gateway receives each number once,
    // the rows without a number stay out, and the status bar says so.
    void importedGroupIsSentToOncePerNumber()
    {
        GatewaySim sim;
        QVERIFY(sim.ok());
        Desk desk(sim.Port());
        QTemporaryDir files;
        const QString csv = WriteFile(files, "동호회 명단.csv",
                                      "\xEF\xBB\xBF이름,휴대폰,메모\r\n"
                                      "김하나,010-2000-0001,a\r\n"
                                      "박둘,+82 10-2000-0002,\"b, c\"\r\n"
                                      "최셋,010 2000 0003,c\r\n"
                                      "또김하나,010.2000.0001,d\r\n"
                                      "번호없음,,e\r\n");
        PickFile(csv);
        desk.OpenRecipients();

        QString groupName, status;
        AnswerNextModal([&](QWidget* w) {
            auto* preview = qobject_cast<ContactImportDialog*>(w);
            if (!preview) {
                w->close();
                return;
            }
            groupName = Child<QLineEdit>(preview, "NewGroupEdit")->text();
            status = Child<QLabel>(preview, "SummaryLabel")->text();
            QTest::mouseClick(Child<QPushButton>(preview, "ImportAllBT"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(desk.setup, "ImportBT"), Qt::LeftButton);
        QCOMPARE(groupName, U("동호회 명단"));
        QVERIFY2(status.startsWith(U("전체 5명 · 정상 3 · 중복 1")), qPrintable(status));

        // The group file is there at once; the main list takes it with OK.
        const RecipientRecord group =
            RecipientRecord::Make(Ks("동호회 명단"), kKindGroup, Ks("동호회 명단.kul"));
        GroupList written(desk.Dir());
        QVERIFY(written.OpenGroup(0, group).fileExisted);
        QCOMPARE(written.Members().Count(), 5);
        QCOMPARE(written.Members().Get(2)->Info(), std::string_view("01020000002"));
        auto* glist = Child<QListView>(desk.setup, "GList");
        QCOMPARE(Rows(glist), 4);
        QVERIFY(LineText(glist, 3).startsWith(U("<동호회 명단>(5)")));
        QTest::mouseClick(Child<QPushButton>(desk.setup, "OkBt"), Qt::LeftButton);

        auto* dropDown = Child<QComboBox>(desk.main, "SendNumCB");
        QCOMPARE(dropDown->count(), 4);
        PickLine(dropDown, 3);
        QCOMPARE(Checks(Child<QListView>(desk.main, "CListB")),
                 (QList<bool>{true, true, true, true, true}));
        auto* memo = Child<QPlainTextEdit>(desk.main, "SMemo");
        Type(memo, QStringLiteral("hello"));
        QTest::mouseClick(Child<QPushButton>(desk.main, "SendBT"), Qt::LeftButton);

        const auto submits = sim.Records(QStringLiteral("submit"));
        QCOMPARE(submits.size(), size_t(1));
        QCOMPARE(RecordText(submits[0], "recipients"),
                 U("김하나:01020000001;박둘:01020000002;최셋:01020000003;"));
        QCOMPARE(desk.main->StatusText(), U("전송완료 (중복 1건, 번호 없는 수신자 1명 제외)"));
        QCOMPARE(desk.folder.Info("TOTALSEND2"), "3");
    }

    // Each fixture through the preview: the rows marked 정상 become the new
    // group's members, as they are stored without the preview.
    void fixturesImportThroughThePreview_data()
    {
        QTest::addColumn<int>("fixture");
        for (size_t i = 0; i < test::ContactFixtures().size(); ++i)
            QTest::newRow(test::ContactFixtures()[i].file) << int(i);
    }
    void fixturesImportThroughThePreview()
    {
        QFETCH(int, fixture);
        const test::ContactFixture& want = test::ContactFixtures()[size_t(fixture)];
        Desk desk(1);
        PickFile(QStringLiteral(KEMSA_FIXTURES_DIR "/contacts/") + QString::fromUtf8(want.file));
        desk.OpenRecipients();
        int shown = -1;
        AnswerNextModal([&](QWidget* w) {
            auto* preview = qobject_cast<ContactImportDialog*>(w);
            if (!preview) {
                w->close();
                return;
            }
            shown = Rows(Child<QTableView>(preview, "ImportTable"));
            QTest::mouseClick(Child<QPushButton>(preview, "ImportOkBT"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(desk.setup, "ImportBT"), Qt::LeftButton);
        QCOMPARE(shown, int(want.entries.size()));

        const RecipientRecord* group = desk.setup->WorkingList().Get(4);
        QVERIFY(group && group->att == kKindGroup);
        GroupList members(desk.Dir());
        QVERIFY(members.OpenGroup(0, *group).fileExisted);
        QStringList got, expected;
        for (int k = 1; k <= members.Members().Count(); ++k)
            got << FromCp949(members.Members().Get(k)->Name()) + QLatin1Char('=') +
                       QString::fromStdString(std::string(members.Members().Get(k)->Info()));
        for (const test::ImportedEntry& e : want.entries) {
            if (e.issues == 0)
                expected << U(e.name) + QLatin1Char('=') + QString::fromLatin1(e.number);
        }
        QCOMPARE(got, expected);
    }

    // The preview shows every row as it will be stored, tells duplicates
    // against the chosen target, lets a name be mended, and Cancel leaves
    // every file as it was.
    void previewChecksAgainstTheTargetAndWritesNothingOnCancel()
    {
        Desk desk(1);
        QTemporaryDir files;
        const QString csv = WriteFile(files, "list.csv",
                                      "name;mobile\n"
                                      "Hong;010-1234-5678\n"  // 홍길동's number
                                      "Kim;010-1111-2222\n"   // a member of 친구들
                                      "Office;02-555-0000\n"
                                      "Smile \xF0\x9F\x98\x80;019-234-5678\n"
                                      "Nobody;\n");
        PickFile(csv);
        desk.OpenRecipients();
        const QMap<QString, QByteArray> before = desk.Files();

        QList<QStringList> asNew, asMain, asGroup, mended;
        QString format;
        bool okEnabled = true;
        AnswerNextModal([&](QWidget* w) {
            auto* preview = qobject_cast<ContactImportDialog*>(w);
            if (!preview) {
                w->close();
                return;
            }
            auto* table = Child<QTableView>(preview, "ImportTable");
            format = Child<QLabel>(preview, "FileLabel")->text();
            asNew = TableText(table);
            ClickRadio(Child<QRadioButton>(preview, "MainListRB"));
            asMain = TableText(table);
            ClickRadio(Child<QRadioButton>(preview, "GroupRB"));
            asGroup = TableText(table);
            // The user mends the name with the mark: F2 on its cell, a new name, Enter.
            table->setCurrentIndex(table->model()->index(3, ImportPreviewModel::NameColumn));
            QTest::keyClick(table, Qt::Key_F2);
            auto* editor = table->viewport()->findChild<QLineEdit*>();
            QTEST_ASSERT(editor);
            editor->selectAll();
            Type(editor, U("웃는이"));
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();  // the view commits an edit once back in its loop
            mended = TableText(table);
            Child<QLineEdit>(preview, "NewGroupEdit")->clear();
            ClickRadio(Child<QRadioButton>(preview, "NewGroupRB"));
            okEnabled = Child<QPushButton>(preview, "ImportOkBT")->isEnabled();
            QTest::mouseClick(Child<QPushButton>(preview, "CancelBT"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(desk.setup, "ImportBT"), Qt::LeftButton);

        QVERIFY2(format.contains(QLatin1String("CSV")), qPrintable(format));
        const QList<QStringList> wantNew = {
            {"2", "Hong", "01012345678", U("정상")},
            {"3", "Kim", "01011112222", U("정상")},
            {"4", "Office", "025550000", U("휴대폰 번호 아님")},
            {"5", U("Smile □"), "0192345678", U("이름에 쓸 수 없는 글자")},
            {"6", "Nobody", "", U("번호 없음")},
        };
        QCOMPARE(asNew, wantNew);
        QCOMPARE(asMain[0][3], U("중복"));
        QCOMPARE(asMain[1][3], U("정상"));
        QCOMPARE(asGroup[0][3], U("정상"));
        QCOMPARE(asGroup[1][3], U("중복"));
        QCOMPARE(mended[3], (QStringList{"5", U("웃는이"), "0192345678", U("정상")}));
        QVERIFY(!okEnabled);  // a new group needs a name
        QCOMPARE(desk.Files(), before);
        QCOMPARE(Rows(Child<QListView>(desk.setup, "GList")), 3);
    }

    // A file that holds no contacts is refused with a message that says
    // why; no preview opens and nothing is written.
    void badFilesAreRefusedWithAMessage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QByteArray() << "empty.csv";
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20)
                                << "photo.csv";
        QTest::newRow("no phone column")
            << QByteArray("name,city\nKim,Seoul\nLee,Busan\n") << "cities.csv";
        QTest::newRow("cut vCard")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kim\r\nTEL:0101") << "cut.vcf";
    }
    void badFilesAreRefusedWithAMessage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        Desk desk(1);
        QTemporaryDir files;
        PickFile(WriteFile(files, name.toUtf8().constData(), bytes));
        desk.OpenRecipients();
        const QMap<QString, QByteArray> before = desk.Files();
        QString message;
        AcceptNextMessage(&message);
        QTest::mouseClick(Child<QPushButton>(desk.setup, "ImportBT"), Qt::LeftButton);
        QVERIFY2(
            message.startsWith(U("연락처를 가져올 수 없습니다.\n") + name + QStringLiteral(": ")),
            qPrintable(message));
        QVERIFY(message.size() > name.size() + 25);  // the reason follows
        QCOMPARE(beeps_, 1);
        QCOMPARE(desk.Files(), before);
        QCOMPARE(Rows(Child<QListView>(desk.setup, "GList")), 3);
    }

    // The list window takes imported members like its other edits (written
    // by its Ok), and exports what it shows; the setup dialog exports a
    // group and the main list's persons.
    void listWindowImportsAndBothExport()
    {
        Desk desk(1);
        QTemporaryDir files;
        const QString vcf = WriteFile(files, "phone.vcf",
                                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:New One\r\n"
                                      "TEL;TYPE=HOME:02-555-1111\r\nTEL;TYPE=CELL:010-5555-0001\r\n"
                                      "END:VCARD\r\n"
                                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Old Friend\r\n"
                                      "TEL;TYPE=CELL:010-1111-2222\r\nEND:VCARD\r\n");
        const QString exported = files.filePath(QStringLiteral("out.vcf"));
        PickFile(vcf, exported);
        desk.OpenRecipients();
        auto* glist = Child<QListView>(desk.setup, "GList");
        SetCurrentRow(glist, 0);
        QTest::keyClick(glist, Qt::Key_Return, Qt::AltModifier);  // opens 친구들's members
        QVERIFY(desk.list->isVisible());
        const QByteArray groupFile = desk.Files().value(U("친구들.kul"));

        QString fixed;
        AnswerNextModal([&](QWidget* w) {
            auto* preview = qobject_cast<ContactImportDialog*>(w);
            if (!preview) {
                w->close();
                return;
            }
            fixed = Child<QLabel>(preview, "FixedGroupLabel")->text();
            QTest::mouseClick(Child<QPushButton>(preview, "ImportOkBT"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(desk.list, "ImportBT"), Qt::LeftButton);
        QCOMPARE(fixed, U("그룹: 친구들"));
        auto* members = Child<QListWidget>(desk.list, "USList");
        QCOMPARE(members->count(), 5);  // Old Friend's number is 김철수's: not taken
        QCOMPARE(members->item(4)->text(), U("New One (01055550001)"));
        QCOMPARE(desk.Files().value(U("친구들.kul")), groupFile);  // not before Ok

        QTest::mouseClick(Child<QPushButton>(desk.list, "ExportBT"), Qt::LeftButton);
        const ContactFile back = ReadContactFile(ReadAll(exported));
        QVERIFY2(back.Ok(), qPrintable(back.error));
        QCOMPARE(int(back.rows.size()), 5);
        QCOMPARE(back.rows[4].name, U("New One"));
        QCOMPARE(back.rows[2].name, U("똠방각하"));

        QTest::mouseClick(Child<QPushButton>(desk.list, "OkBt"), Qt::LeftButton);
        GroupList saved(desk.Dir());
        saved.OpenGroup(0, *desk.main->Core().MainList.Get(1));
        QCOMPARE(saved.Members().Count(), 5);

        // The setup dialog: the selected group's members, then the persons.
        const QString csv = files.filePath(QStringLiteral("group.csv"));
        PickFile(vcf, csv);
        SetCurrentRow(glist, 0);
        auto* menu = Child<QPushButton>(desk.setup, "ExportBT")->menu();
        emit menu->aboutToShow();
        QAction* groupAction = menu->findChild<QAction*>(QStringLiteral("ExportGroupAction"));
        QVERIFY(groupAction->isEnabled());
        groupAction->trigger();
        const QByteArray groupCsv = ReadAll(csv);
        QVERIFY(groupCsv.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(ReadContactFile(groupCsv).rows.size(), size_t(5));
        SetCurrentRow(glist, 1);
        emit menu->aboutToShow();
        QVERIFY(!groupAction->isEnabled());
        menu->findChild<QAction*>(QStringLiteral("ExportMainListAction"))->trigger();
        const ContactFile persons = ReadContactFile(ReadAll(csv));
        QCOMPARE(int(persons.rows.size()), 2);
        QCOMPARE(persons.rows[0].name, U("홍길동"));
        QCOMPARE(persons.rows[1].numbers, QStringList{QStringLiteral("(02) 555-1212")});
    }

    // The entry dialog reads the number the one way: a warning for a
    // number that is no mobile one, the number that will be sent for an
    // international form, and nothing is refused.
    void entryDialogSaysWhatTheNumberIs()
    {
        Desk desk(1);
        desk.OpenRecipients();
        QTest::mouseClick(Child<QPushButton>(desk.setup, "adduserBT"), Qt::LeftButton);
        auto* dialog = desk.entry.get();
        auto* note = Child<QLabel>(dialog, "NumberNote");
        auto* number = Child<QLineEdit>(dialog, "NumEdit");
        const QList<QPair<QString, QString>> cases = {
            {"010-1234-5678", ""},
            {"+82 10-1234-5678", U("보낼 번호: 01012345678")},
            {"02-555-1212", U("휴대폰 번호가 아닙니다")},
            {U("없음"), U("번호에 숫자가 없습니다")},
        };
        for (const auto& [typed, want] : cases) {
            number->clear();
            Type(number, typed);
            QCOMPARE(note->text(), want);
        }
        ClickRadio(Child<QRadioButton>(dialog, "GRB"));
        QCOMPARE(note->text(), QString());  // a group's file is no number
        ClickRadio(Child<QRadioButton>(dialog, "PRB"));
        Type(Child<QLineEdit>(dialog, "NameEdit"), QStringLiteral("Landline"));
        number->clear();
        Type(number, QStringLiteral("02-555-1212"));
        QTest::mouseClick(Child<QPushButton>(dialog, "OkBt"), Qt::LeftButton);
        QCOMPARE(Rows(Child<QListView>(desk.setup, "GList")), 4);
    }

private:
    int beeps_ = 0;
};

QTEST_MAIN(ContactsTest)
#include "contacts_test.moc"
