// Reserved sends from the main window, against the gateway simulator, on a
// clock the test sets: where a reservation starts, that no time gone by can
// be sent, that the chosen time is the submission's send time, and that the
// window returns to sending at once after every send.
#include "gui/guitest.h"
#include "gui/mainwindowfixture.h"
#include "support/gatewaysim.h"

#include "core/clock.h"
#include "ui/SMSform.h"
#include "ui/uikit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kemsa;
using namespace kemsa::guitest;
using kemsa::test::GatewaySim;

namespace {

QDateTime At(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

QCheckBox* ReserveBox(const std::unique_ptr<TSMSFo>& w)
{
    return Child<QCheckBox>(w, "ReserveCB");
}

QDateTimeEdit* ReserveTime(const std::unique_ptr<TSMSFo>& w)
{
    return Child<QDateTimeEdit>(w, "ReserveTimeEdit");
}

// The window over the sample address book, the person 홍길동 picked and
// "hello" typed.
std::unique_ptr<TSMSFo> OpenReadyToSend(const AppFolder& folder, const GatewaySim& sim,
                                        const Account& account = {})
{
    StoreAccount(folder, account, sim.Port());
    auto w = OpenWindow(folder);
    PickLine(Child<QComboBox>(w, "SendNumCB"), 1);
    Type(Child<QPlainTextEdit>(w, "SMemo"), QStringLiteral("hello"));
    return w;
}

}  // namespace

class ReserveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::ApplyKoreanFont();
        ui::SetBeepHook([this] { ++beeps_; });
        Clock::SetSource([this] { return now_; });
    }
    void init()
    {
        beeps_ = 0;
        now_ = At(2026, 12, 15, 9, 7, 30);
    }
    void cleanupTestCase()
    {
        Clock::SetSource({});
        ui::SetBeepHook({});
    }

    void startsAtTheNextQuarterHourAndRefusesThePast_data();
    void startsAtTheNextQuarterHourAndRefusesThePast();
    void sendCarriesTheReservedTime_data();
    void sendCarriesTheReservedTime();
    void timeGoneByMeanwhileIsNotSent();

private:
    int beeps_ = 0;
    QDateTime now_;
};

void ReserveTest::startsAtTheNextQuarterHourAndRefusesThePast_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("earliest");  // the first minute not gone by
    QTest::newRow("inside a quarter")
        << At(2026, 12, 15, 9, 7, 30) << At(2026, 12, 15, 9, 15) << At(2026, 12, 15, 9, 8);
    QTest::newRow("on a quarter: the next one")
        << At(2026, 12, 15, 9, 15) << At(2026, 12, 15, 9, 30) << At(2026, 12, 15, 9, 15);
    QTest::newRow("a millisecond past the hour")
        << At(2026, 12, 15, 10, 0, 0, 1) << At(2026, 12, 15, 10, 15) << At(2026, 12, 15, 10, 1);
    QTest::newRow("last quarter of the year")
        << At(2026, 12, 31, 23, 59, 59) << At(2027, 1, 1, 0, 0) << At(2027, 1, 1, 0, 0);
}

void ReserveTest::startsAtTheNextQuarterHourAndRefusesThePast()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, earliest);
    now_ = now;
    AppFolder folder(true);
    auto w = OpenWindow(folder);
    QVERIFY(!ReserveBox(w)->isChecked());
    QVERIFY(!ReserveTime(w)->isVisible());
    QVERIFY(!w->ReservedTime().isValid());

    ReserveBox(w)->click();
    QVERIFY(ReserveTime(w)->isVisible());
    QCOMPARE(ReserveTime(w)->dateTime(), start);
    QCOMPARE(w->ReservedTime(), start);
    QCOMPARE(ReserveTime(w)->text(), start.toString(QStringLiteral("yyyy-MM-dd HH:mm")));

    // Nothing before the minute that has not begun can be set, nor stepped to.
    ReserveTime(w)->setDateTime(now.addSecs(-3600));
    QCOMPARE(ReserveTime(w)->dateTime(), earliest);
    ReserveTime(w)->setFocus();
    ReserveTime(w)->setCurrentSection(QDateTimeEdit::MinuteSection);
    QTest::keyClick(ReserveTime(w), Qt::Key_Down);
    QCOMPARE(ReserveTime(w)->dateTime(), earliest);
    QVERIFY(w->ReservedTime() >= now);
}

void ReserveTest::sendCarriesTheReservedTime_data()
{
    QTest::addColumn<QDateTime>("chosen");  // null: not reserved
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<bool>("lockSend");  // the password prompt is then closed
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("sendTime");  // null: nothing submitted
    QTest::addColumn<bool>("stillReserved");

    const QStringList refused{"--submit-result", "7", "--query-first", "2", "--query-second", "23"};
    // At once: the empty send time goes out as the clock's minute.
    QTest::newRow("at once") << QDateTime() << QStringList() << false << U("전송완료")
                             << "202612150907" << false;
    QTest::newRow("reserved at the time it starts with")
        << At(2026, 12, 15, 9, 15) << QStringList() << false
        << U("예약 전송 완료 (2026-12-15 09:15)") << "202612150915" << false;
    QTest::newRow("reserved for tomorrow")
        << At(2026, 12, 16, 9, 15) << QStringList() << false
        << U("예약 전송 완료 (2026-12-16 09:15)") << "202612160915" << false;
    QTest::newRow("reserved, refused by the gateway")
        << At(2026, 12, 16, 9, 15) << refused << false
        << U("에러:메세지 등록 에러 코드[-3][MSG format Error]") << "202612160915" << false;
    // Nothing was sent: the reservation waits for the next try.
    QTest::newRow("reserved, password prompt closed")
        << At(2026, 12, 16, 9, 15) << QStringList() << true << QStringLiteral("before") << QString()
        << true;
}

void ReserveTest::sendCarriesTheReservedTime()
{
    QFETCH(QDateTime, chosen);
    QFETCH(QStringList, simOptions);
    QFETCH(bool, lockSend);
    QFETCH(QString, status);
    QFETCH(QString, sendTime);
    QFETCH(bool, stillReserved);
    GatewaySim sim(simOptions);
    QVERIFY(sim.ok());
    AppFolder folder(true);
    Account account;
    account.lockSend = lockSend;
    auto w = OpenReadyToSend(folder, sim, account);
    if (chosen.isValid()) {
        ReserveBox(w)->click();
        ReserveTime(w)->setDateTime(chosen);
    }
    w->ShowStatus(QStringLiteral("before"));

    // Looked at while the send waits for the gateway.
    bool boxEnabled = true;
    bool timeEnabled = true;
    QTimer::singleShot(0, w.get(), [&] {
        boxEnabled = ReserveBox(w)->isEnabled();
        timeEnabled = ReserveTime(w)->isEnabled();
    });
    Modals modals;
    QTest::mouseClick(Child<QPushButton>(w, "SendBT"), Qt::LeftButton);

    QCOMPARE(w->StatusText(), status);
    const auto submits = sim.Records(QStringLiteral("submit"));
    if (sendTime.isNull()) {
        QVERIFY(submits.empty());
    } else {
        QCOMPARE(submits.size(), size_t(1));
        QCOMPARE(RecordText(submits[0], "send_time"), sendTime);
        QCOMPARE(RecordText(submits[0], "recipients"), U("홍길동:01012345678;"));
        QVERIFY(!boxEnabled);
        QVERIFY(!timeEnabled);
    }
    QCOMPARE(ReserveBox(w)->isChecked(), stillReserved);
    QCOMPARE(ReserveTime(w)->isVisible(), stillReserved);
    QCOMPARE(w->ReservedTime(), stillReserved ? chosen : QDateTime());
    QVERIFY(ReserveBox(w)->isEnabled());
    QVERIFY(ReserveTime(w)->isEnabled());
}

// The reserved time passes while the message is being written: the send is
// refused with a beep and says why, nothing reaches the gateway, and the
// reservation stays on at the next quarter hour for the user to confirm.
void ReserveTest::timeGoneByMeanwhileIsNotSent()
{
    GatewaySim sim;
    QVERIFY(sim.ok());
    AppFolder folder(true);
    auto w = OpenReadyToSend(folder, sim);
    ReserveBox(w)->click();
    QCOMPARE(w->ReservedTime(), At(2026, 12, 15, 9, 15));

    now_ = At(2026, 12, 15, 9, 15, 1);
    QTest::mouseClick(Child<QPushButton>(w, "SendBT"), Qt::LeftButton);
    QCOMPARE(beeps_, 1);
    QCOMPARE(w->StatusText(),
             U("예약 시각(2026-12-15 09:15)이 지나 보내지 않았습니다. 시각을 다시 정하세요"));
    QVERIFY(sim.Records().empty());
    QVERIFY(ReserveBox(w)->isChecked());
    QCOMPARE(w->ReservedTime(), At(2026, 12, 15, 9, 30));
    QCOMPARE(ReserveTime(w)->minimumDateTime(), At(2026, 12, 15, 9, 16));

    // Sent again, it goes for the new time.
    QTest::mouseClick(Child<QPushButton>(w, "SendBT"), Qt::LeftButton);
    QCOMPARE(w->StatusText(), U("예약 전송 완료 (2026-12-15 09:30)"));
    const auto submits = sim.Records(QStringLiteral("submit"));
    QCOMPARE(submits.size(), size_t(1));
    QCOMPARE(RecordText(submits[0], "send_time"), QStringLiteral("202612150930"));
    QCOMPARE(beeps_, 1);
    QVERIFY(!ReserveBox(w)->isChecked());
}

QTEST_MAIN(ReserveTest)
#include "reserve_test.moc"
