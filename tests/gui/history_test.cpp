// The history of sends as a user meets it: two messages sent from the main
// window, found again by a number and by a word, put back and sent again;
// a reserved send's time; the shown sends exported; everything cleared after
// a question; and a history that cannot be written, which never stops a send.
// The sample address book: 1 친구들 (김철수 010-1111-2222 and 똠방각하
// 019-555-6666 ticked), 2 홍길동 010-1234-5678, 3 김:팀장;.
#include "gui/desk.h"
#include "gui/guitest.h"
#include "gui/mainwindowfixture.h"
#include "support/gatewaysim.h"

#include "app/history.h"
#include "core/clock.h"
#include "ui/historywindow.h"
#include "ui/uikit.h"
#include "widgets/SlidePan.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

using namespace kemsa;
using namespace kemsa::guitest;
using kemsa::test::GatewaySim;

namespace {

// The setup button, the 기록보기 page and its 보낸 문자 button.
void OpenHistoryWindow(Desk& desk)
{
    QTest::mouseClick(Child<QPushButton>(desk.main, "SetBt"), Qt::LeftButton);
    Child<QTabWidget>(desk.setup, "infoPage")->setCurrentIndex(2);
    QTest::mouseClick(Child<QPushButton>(desk.setup, "HistoryBT"), Qt::LeftButton);
    QTEST_ASSERT(desk.history->isVisible());
}

QTableView* Table(Desk& desk)
{
    return Child<QTableView>(desk.history, "HistoryTable");
}

QString Cell(Desk& desk, int row, int column)
{
    return Table(desk)->model()->index(row, column).data().toString();
}

void Search(Desk& desk, const QString& text)
{
    auto* edit = Child<QLineEdit>(desk.history, "SearchEdit");
    edit->clear();
    Type(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void SendNow(Desk& desk)
{
    QTest::mouseClick(Child<QPushButton>(desk.main, "SendBT"), Qt::LeftButton);
}

}  // namespace

class HistoryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui::ApplyKoreanFont(); }

    void sentMessagesAreFoundAndSentAgain()
    {
        GatewaySim sim;
        QVERIFY(sim.ok());
        Desk desk(sim.Port());
        PickLine(desk.DropDown(), 1);
        desk.Send(U("내일 회의는 3시"));
        PickLine(desk.DropDown(), 0);
        desk.Send(U("점심 메뉴 투표"));
        QCOMPARE(sim.Records(QStringLiteral("submit")).size(), size_t(2));

        OpenHistoryWindow(desk);
        QCOMPARE(Rows(Table(desk)), 2);
        QCOMPARE(Cell(desk, 0, HistoryModel::RecipientsColumn), U("김철수, 똠방각하"));
        QCOMPARE(Cell(desk, 0, HistoryModel::MessageColumn), U("점심 메뉴 투표"));
        QCOMPARE(Cell(desk, 0, HistoryModel::ResultColumn), U("성공"));
        QCOMPARE(Cell(desk, 1, HistoryModel::RecipientsColumn), U("홍길동"));

        // By a number of the group, and by a word of the first message.
        Search(desk, QStringLiteral("1111"));
        QCOMPARE(Rows(Table(desk)), 1);
        QCOMPARE(Cell(desk, 0, HistoryModel::MessageColumn), U("점심 메뉴 투표"));
        QCOMPARE(Child<QLabel>(desk.history, "CountLabel")->text(), U("1건"));
        Search(desk, U("회의"));
        QCOMPARE(Rows(Table(desk)), 1);
        const QString details = Child<QPlainTextEdit>(desk.history, "DetailText")->toPlainText();
        for (const QString& part :
             {U("내일 회의는 3시"), U("홍길동"), QStringLiteral("01012345678"), U("게이트웨이"),
              QStringLiteral("tester")})
            QVERIFY2(details.contains(part), qPrintable(part));
        // The password is in no search and no details.
        QVERIFY(!details.contains(QStringLiteral("pw1234")));
        Search(desk, QStringLiteral("pw1234"));
        QCOMPARE(Rows(Table(desk)), 0);
        Search(desk, U("회의"));

        // 다시 보내기 puts it back; only the send button sends it.
        QTest::mouseClick(Child<QPushButton>(desk.history, "ResendBT"), Qt::LeftButton);
        QCOMPARE(sim.Records(QStringLiteral("submit")).size(), size_t(2));
        QCOMPARE(desk.DropDown()->currentText(), U("다시 보내기: 홍길동"));
        QCOMPARE(Child<QPlainTextEdit>(desk.main, "SMemo")->toPlainText(), U("내일 회의는 3시"));
        QCOMPARE(Checks(desk.CheckList()), QList<bool>{true});
        QVERIFY(Child<TSlidePanel>(desk.main, "NumListSP")->isVisible());
        SendNow(desk);
        const auto submits = sim.Records(QStringLiteral("submit"));
        QCOMPARE(submits.size(), size_t(3));
        QCOMPARE(RecordText(submits[2], "recipients"), U("홍길동:01012345678;"));
        QCOMPARE(desk.main->StatusText(), U("전송완료"));

        // The open window shows the new send; each came from the window.
        Search(desk, QString());
        QCOMPARE(Rows(Table(desk)), 3);
        QString error;
        const auto store = OpenHistory(HistoryPath(desk.Dir()), error);
        QVERIFY2(store, qPrintable(error));
        for (const HistoryRow& row : store->Rows(QString(), 0, 10))
            QCOMPARE(QString::fromStdString(store->Send(row.id)->origin), QStringLiteral("window"));
    }

    void reservedSendShowsItsTime()
    {
        GatewaySim sim;
        QVERIFY(sim.ok());
        Desk desk(sim.Port());
        // A fixed clock: the reserved time can never go by before the send.
        const QDateTime now(QDate(2026, 12, 15), QTime(9, 7, 30));
        Clock::SetSource([now] { return now; });
        const auto restore = qScopeGuard([] { Clock::SetSource({}); });
        PickLine(desk.DropDown(), 1);
        auto* memo = Child<QPlainTextEdit>(desk.main, "SMemo");
        Type(memo, QStringLiteral("later"));
        QTest::mouseClick(Child<QCheckBox>(desk.main, "ReserveCB"), Qt::LeftButton);
        const QDateTime at = Child<QDateTimeEdit>(desk.main, "ReserveTimeEdit")->dateTime();
        QCOMPARE(at, QDateTime(QDate(2026, 12, 15), QTime(9, 15)));
        SendNow(desk);
        QCOMPARE(sim.Records(QStringLiteral("submit")).size(), size_t(1));

        OpenHistoryWindow(desk);
        const QString shown = at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QVERIFY2(Cell(desk, 0, HistoryModel::TimeColumn).endsWith(U(" (예약 ") + shown + ")"),
                 qPrintable(Cell(desk, 0, HistoryModel::TimeColumn)));
        QVERIFY(Child<QPlainTextEdit>(desk.history, "DetailText")
                    ->toPlainText()
                    .contains(U("예약: ") + shown));
    }

    // The export writes the sends the search shows; clearing asks first.
    void shownSendsExportAndClearingAsks()
    {
        GatewaySim sim;
        QVERIFY(sim.ok());
        Desk desk(sim.Port());
        PickLine(desk.DropDown(), 1);
        desk.Send(U("첫째 =SUM(A1)"));
        desk.Send(U("둘째, \"따옴표\""));
        OpenHistoryWindow(desk);
        Search(desk, U("둘째"));

        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("out.csv"));
        QVERIFY(desk.history->ExportTo(csv));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines[0], U("시간,예약,받는 사람,내용,결과,코드"));
        QCOMPARE(lines.size(), 3);  // the header, one send, the end of the last line
        QVERIFY2(lines[1].contains(U("\"둘째, \"\"따옴표\"\"\"")), qPrintable(lines[1]));
        QVERIFY(lines[1].contains(U("홍길동:01012345678")));

        Search(desk, QString());
        AnswerNextModal([](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            box ? box->button(QMessageBox::No)->click() : void(w->close());
        });
        QTest::mouseClick(Child<QPushButton>(desk.history, "ClearBT"), Qt::LeftButton);
        QCOMPARE(Rows(Table(desk)), 2);
        AnswerNextModal([](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            box ? box->button(QMessageBox::Yes)->click() : void(w->close());
        });
        QTest::mouseClick(Child<QPushButton>(desk.history, "ClearBT"), Qt::LeftButton);
        QCOMPARE(Rows(Table(desk)), 0);
        QCOMPARE(Child<QLabel>(desk.history, "CountLabel")->text(), U("0건"));
    }

    // A damaged history file: the sends go out, the status bar says it once,
    // the file is left as it was, and the window says why it shows nothing.
    void damagedHistoryNeverStopsASend()
    {
        GatewaySim sim;
        QVERIFY(sim.ok());
        Desk desk(sim.Port());
        const QByteArray junk(4096, '\x5a');
        {
            QFile f(HistoryPath(desk.Dir()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(junk);
        }
        PickLine(desk.DropDown(), 1);
        desk.Send(QStringLiteral("one"));
        const QString first = desk.main->StatusText();
        QVERIFY2(first.startsWith(U("전송완료 · 보낸 기록을 남기지 못했습니다: ")),
                 qPrintable(first));
        desk.Send(QStringLiteral("two"));
        QCOMPARE(desk.main->StatusText(), U("전송완료"));
        QCOMPARE(sim.Records(QStringLiteral("submit")).size(), size_t(2));
        QCOMPARE(desk.Files().value(QStringLiteral("kemsa-history.db")), junk);

        OpenHistoryWindow(desk);
        QVERIFY(Child<QLabel>(desk.history, "StatusLabel")
                    ->text()
                    .startsWith(U("기록을 열 수 없습니다: ")));
        QCOMPARE(Rows(Table(desk)), 0);
    }
};

QTEST_MAIN(HistoryTest)
#include "history_test.moc"
