// How long the main window's thread goes without processing events while a
// message is sent: a 10 ms timer runs throughout, and the largest gap between
// two of its ticks is the longest the window could not repaint, take a key or
// see its close button. Usage: send_responsiveness_driver PORT SECONDS_IDLE
// With PORT 0 only the idle probe runs. Prints "idle MS" and, for a send, "send
// MS CODE_TEXT" (the status bar's text at the end).
#include "core/settings.h"
#include "ui/SMSform.h"
#include "ui/uikit.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr char kMachine[] = "BENCH";

// Runs the event loop until `done` holds (checked at every tick) and returns
// the largest gap between two ticks of a 10 ms timer, in milliseconds.
double LargestGapMs(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 largest = 0;
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        largest = std::max(largest, now - last);
        last = now;
        if (done())
            loop.quit();
        // The message box after a failed send and login check: answered as a
        // user would, once it is up. Nothing else may ask: a password prompt
        // would mean the account was not set up as the benchmark needs.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->accept();
        } else if (QApplication::activeModalWidget()) {
            std::fputs("send_responsiveness_driver: an unexpected dialog was shown\n", stderr);
            std::exit(2);
        }
    });
    probe.start(10);
    loop.exec();
    return largest / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kemsa::ui::ApplyKoreanFont();
    if (argc < 3) {
        std::fputs("usage: send_responsiveness_driver PORT SECONDS_IDLE\n", stderr);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int idleSeconds = std::atoi(argv[2]);

    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("kemsa"));
    QFile(exe).open(QIODevice::WriteOnly);
    {
        const kemsa::SettingsFile settings(dir.filePath(QStringLiteral("kemsa.ini")), kMachine);
        settings.WriteStoredValue("cn", kMachine);
        settings.WriteStoredValue("id", "bench01");
        settings.WriteMachineValue("pw", "pw1234");
        settings.WriteStoredValue("hp", "01099998888");
        settings.WriteStoredValue("chk1", "false");
        settings.WriteStoredValue("chk2", "false");
        settings.WriteStoredValue("xroip", "127.0.0.1");
        settings.WriteStoredValue("xroport", std::to_string(port));
    }

    // The window as a user has it, with the gateway's default timings.
    kemsa::TSMSFo window(exe, std::string(kMachine));
    window.show();
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("SMemo"));
    auto* numbers = window.findChild<QComboBox*>(QStringLiteral("SendNumCB"));
    auto* send = window.findChild<QPushButton*>(QStringLiteral("SendBT"));
    if (!memo || !numbers || !send) {
        std::fputs("send_responsiveness_driver: the window's controls were not found\n", stderr);
        return 2;
    }
    memo->setPlainText(QStringLiteral("응답성 측정"));
    numbers->setEditText(QStringLiteral("01012345678"));
    QApplication::processEvents();

    QElapsedTimer idle;
    idle.start();
    std::printf("idle %.1f\n", LargestGapMs([&] { return idle.elapsed() >= idleSeconds * 1000; }));
    if (port == 0)
        return 0;

    bool started = false;
    QTimer::singleShot(0, send, [&] {
        started = true;
        send->click();  // returns once the whole send flow has ended
    });
    const double gap = LargestGapMs([&] { return started && send->isEnabled(); });
    std::printf("send %.1f %s\n", gap, qPrintable(window.StatusText()));
    return 0;
}
