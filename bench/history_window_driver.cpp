// The history window opened on a history file until its first rows are
// painted, as the setup dialog's 보낸 문자 opens it: the store opened, the
// newest page read, the window shown and its list painted. Prints the median
// of the runs in milliseconds.
//
//   history_window_driver HISTORY.db RUNS
#include "app/history.h"
#include "ui/historywindow.h"
#include "ui/uikit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Ends the wait once the list's first paint is done.
class AfterPaint : public QObject {
public:
    using QObject::QObject;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { painted = true; });
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: history_window_driver HISTORY.db RUNS\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    kemsa::ui::ApplyKoreanFont();
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int runs = std::max(1, std::atoi(argv[2]));
    std::vector<double> times;
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        kemsa::THistoryForm window(
            [&path](QString& error) { return kemsa::OpenHistory(path, error); });
        auto* table = window.findChild<QTableView*>(QStringLiteral("HistoryTable"));
        AfterPaint paint;
        table->viewport()->installEventFilter(&paint);
        window.OpenHistory();
        while (!paint.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        times.push_back(timer.nsecsElapsed() / 1e6);
        rows = table->model()->rowCount();
        window.close();
    }
    std::sort(times.begin(), times.end());
    std::printf("%.3f %d\n", times[times.size() / 2], rows);
    return 0;
}
