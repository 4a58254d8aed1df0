// Picking a group of 10,000 members in the main window's drop-down: the time
// from the pick until the check list holds every member with its mark and is
// painted (the group's file is read on every pick). The baseline, measured in
// the same run: 10,000 plain lines put into a list widget in one call and
// painted. Prints the medians and exits 1 when the pick takes over 100 ms.
#include "core/codepage.h"
#include "recipients/grouplist.h"
#include "recipients/listfiles.h"
#include "recipients/record.h"
#include "ui/SMSform.h"
#include "ui/uikit.h"
#include "widgets/SlidePan.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kMembers = 10000;
constexpr int kRuns = 15;
constexpr double kTargetMs = 100.0;

double MedianMs(const std::function<void()>& prepare, const std::function<void()>& measured)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        measured();
        QApplication::processEvents();  // the list is painted
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kemsa::ui::ApplyKoreanFont();

    // An application folder with a person and a group of 10,000 members,
    // every other one ticked.
    QTemporaryDir dir;
    kemsa::RecipientList main;
    main.Add(
        kemsa::RecipientRecord::Make(kemsa::Ks("홍길동"), kemsa::kKindPerson, "010-1234-5678"));
    main.Add(kemsa::RecipientRecord::Make(kemsa::Ks("큰모임"), kemsa::kKindGroup, "big.kul"));
    kemsa::SaveMainList(main, dir.filePath(QStringLiteral("listinfo.kms")));
    kemsa::RecipientList members;
    std::vector<bool> marks;
    for (int i = 1; i <= kMembers; ++i) {
        members.Add(kemsa::RecipientRecord::Make(kemsa::Ks("회원") + std::to_string(i),
                                                 kemsa::kKindPerson,
                                                 "010-5555-" + std::to_string(i), i % 2));
        marks.push_back(i % 2 == 1);
    }
    kemsa::UserListFile file(dir.path() + QLatin1Char('/'));
    file.Open("big.kul");
    if (!file.Save(members, marks)) {
        std::fputs("checklist_bench: cannot write the group's file\n", stderr);
        return 2;
    }
    QFile(dir.filePath(QStringLiteral("kemsa"))).open(QIODevice::WriteOnly);

    kemsa::TSMSFo window(dir.filePath(QStringLiteral("kemsa")), std::string("BENCH"));
    window.show();
    // Picks as the user makes them: a line of the drop-down activated.
    auto* dropDown = window.findChild<QComboBox*>(QStringLiteral("SendNumCB"));
    const double pick =
        MedianMs([&] { emit dropDown->activated(0); }, [&] { emit dropDown->activated(1); });
    auto* checkList = window.findChild<QListView*>(QStringLiteral("CListB"));
    if (!checkList || checkList->model()->rowCount() != kMembers ||
        !window.findChild<kemsa::TSlidePanel*>(QStringLiteral("NumListSP"))->isVisible()) {
        std::fputs("checklist_bench: the group was not shown\n", stderr);
        return 2;
    }

    // The part of the pick that reads the group's file.
    kemsa::GroupList group(dir.path() + QLatin1Char('/'));
    const double load = MedianMs([] {}, [&] { group.OpenGroup(0, *main.Get(2)); });

    QStringList lines;
    for (int i = 1; i <= kMembers; ++i)
        lines << QStringLiteral("회원%1 (010-5555-%1)").arg(i);
    QListWidget plain;
    plain.setUniformItemSizes(true);
    plain.resize(checkList->size());
    plain.show();
    const double floor = MedianMs([&] { plain.clear(); }, [&] { plain.addItems(lines); });

    std::printf("check list  pick a group of %d members: median %6.2f ms (target <= %.0f ms), "
                "of which reading its file %.2f ms\n"
                "            filling and painting the list %6.2f ms   plain list of %d lines "
                "%6.2f ms   ratio %.2f\n",
                kMembers, pick, kTargetMs, load, pick - load, kMembers, floor,
                (pick - load) / floor);
    return pick <= kTargetMs ? 0 : 1;
}
