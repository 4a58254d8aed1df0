// kemsa-window-shot: opens the main window over an application folder, types
// a message into it and saves a picture of the window, for the README.
//
//   kemsa-window-shot APPDIR/kemsa OUT.png MESSAGE [SETUP.png [CONTACTS IMPORT.png [HISTORY.png]]]
//
// With SETUP.png it also saves the setup dialog on its recipients page; with
// CONTACTS, the preview of importing that contacts file from there; with
// HISTORY.png, the history window over a few sample sends written into the
// application folder's history first.
// Under QT_SCALE_FACTOR=2 the pictures have twice the pixels of each side.
// The window starts as the program's does (Korean font, settings, address
// book); with the sample address book its first entry, a group, is the send
// target and its members fill the side panel.
#include "app/history.h"
#include "core/codepage.h"
#include "ui/InputBX.h"
#include "ui/SMSform.h"
#include "ui/Setupf.h"
#include "ui/ULform.h"
#include "ui/UserADD.h"
#include "ui/contactsui.h"
#include "ui/historywindow.h"
#include "ui/uikit.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5 && argc != 7 && argc != 8) {
        std::fputs("usage: kemsa-window-shot APPDIR/kemsa OUT.png MESSAGE [SETUP.png [CONTACTS "
                   "IMPORT.png [HISTORY.png]]]\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    kemsa::ui::ApplyKoreanFont();
    kemsa::TSMSFo window(QString::fromLocal8Bit(argv[1]));
    window.resize(560, 280);
    window.show();

    // The message goes in key by key, through the memo's typing rules.
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("SMemo"));
    if (!memo)
        return 2;
    memo->setFocus();
    for (const QChar c : QString::fromUtf8(argv[3])) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(memo, &press);
    }

    kemsa::TUserListForm listWindow(window.Core().ExeDir);
    kemsa::TUserADF entryDialog(window.Core().ExeDir, &window);
    kemsa::TInpf prompt(&window);
    kemsa::TSSetup setup(window.Core(), entryDialog, listWindow, prompt, &window);
    if (argc >= 5) {
        setup.OpenDialog();
        setup.ShowRecipientsPage();
    }
    // The preview as the setup dialog opens it for a new group.
    std::unique_ptr<kemsa::ContactImportDialog> preview;
    if (argc == 7) {
        QFile file(QString::fromLocal8Bit(argv[5]));
        const kemsa::ContactFile contacts =
            kemsa::ReadContactFile(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        if (!contacts.Ok()) {
            std::fprintf(stderr, "kemsa-window-shot: %s\n", qPrintable(contacts.error));
            return 2;
        }
        kemsa::ContactImportDialog::Options options;
        options.fileName = QFileInfo(file).fileName();
        options.format = contacts.format;
        options.newGroupName = QFileInfo(file).completeBaseName();
        const kemsa::MainListModel& list = setup.WorkingList();
        for (int k = 1; k <= list.Count(); ++k) {
            if (list.Get(k)->att == kemsa::kKindGroup)
                options.groups << kemsa::ui::Text(list.Get(k)->Name());
        }
        preview = std::make_unique<kemsa::ContactImportDialog>(contacts.rows, options, &setup);
        preview->show();
    }

    // The history window over sample sends, newest selected.
    std::unique_ptr<kemsa::THistoryForm> history;
    if (argc == 8) {
        const QString path = kemsa::HistoryPath(window.Core().AppDir);
        QString error;
        auto store = kemsa::OpenHistory(path, error);
        if (!store) {
            std::fprintf(stderr, "kemsa-window-shot: %s\n", qPrintable(error));
            return 2;
        }
        struct Sample {
            const char* message;
            std::vector<std::pair<const char*, const char*>> to;
            const char* reserved;
            int code;
        };
        const Sample samples[] = {
            {"다음 주 월요일 정기 모임은 3시입니다. 늦지 마세요!",
             {{"김철수", "01011112222"},
              {"똠방각하", "0195556666"},
              {"이영희", "01033334444"},
              {"박민수", "0167778888"}},
             "",
             1},
            {"택배가 도착했습니다. 경비실에서 찾아가세요.", {{"홍길동", "01012345678"}}, "", -2},
            {"생일 축하해! 저녁에 보자", {{"홍길동", "01012345678"}}, "202612181900", 1},
            {"회의 자료 메일로 보냈습니다",
             {{"김철수", "01011112222"}, {"이영희", "01033334444"}},
             "",
             1},
        };
        QDateTime at(QDate(2026, 12, 14), QTime(9, 12));
        for (const Sample& sample : samples) {
            kemsa::HistorySend send;
            send.time = at;
            at = at.addSecs(3 * 3600 + 17 * 60);
            send.route = "gateway";
            send.origin = "window";
            send.account = "demo";
            send.sender = send.callback = "0101112222";
            send.message = kemsa::Ks(sample.message);
            send.reserved = sample.reserved;
            for (const auto& [name, number] : sample.to)
                send.recipients.push_back({kemsa::Ks(name), number});
            const int64_t id = store->Begin(send);
            store->Complete(id, sample.code, sample.code == 1 ? "Send ok" : "ID PW Error");
        }
        store.reset();
        history = std::make_unique<kemsa::THistoryForm>(
            [path](QString& e) { return kemsa::OpenHistory(path, e); });
        history->OpenHistory();
    }

    int status = 1;
    const QString out = QString::fromLocal8Bit(argv[2]);
    // Taken once the posted layout work is done; grab() paints the window
    // itself, whether or not the display has shown it yet.
    QTimer::singleShot(0, &app, [&] {
        if (window.grab().save(out))
            status = 0;
        else
            std::fprintf(stderr, "kemsa-window-shot: cannot write %s\n", argv[2]);
        if (argc >= 5 && !setup.grab().save(QString::fromLocal8Bit(argv[4]))) {
            std::fprintf(stderr, "kemsa-window-shot: cannot write %s\n", argv[4]);
            status = 1;
        }
        if (history && !history->grab().save(QString::fromLocal8Bit(argv[7]))) {
            std::fprintf(stderr, "kemsa-window-shot: cannot write %s\n", argv[7]);
            status = 1;
        }
        if (preview && !preview->grab().save(QString::fromLocal8Bit(argv[6]))) {
            std::fprintf(stderr, "kemsa-window-shot: cannot write %s\n", argv[6]);
            status = 1;
        }
        app.quit();
    });
    app.exec();
    return status;
}
