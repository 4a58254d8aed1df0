// The application's windows side by side, as a user has them: the main
// window, the setup dialog, the list window, the entry dialog and the
// prompt, wired as the application wires them.
#pragma once

#include "gui/guitest.h"
#include "gui/mainwindowfixture.h"

#include "app/appcore.h"
#include "app/history.h"
#include "ui/Setupf.h"
#include "ui/ULform.h"
#include "ui/UserADD.h"
#include "ui/historywindow.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

namespace kemsa::guitest {

// The windows of the application, wired as it wires them, over the sample
// address book with an account whose gateway is `port`.
struct Desk {
    explicit Desk(int port)
    {
        StoreAccount(folder, Account{}, port);
        main = OpenWindow(folder);
        AppCore& core = main->Core();
        list = std::make_unique<TUserListForm>(core.ExeDir);
        entry = std::make_unique<TUserADF>(core.ExeDir, main.get());
        list->SetEntryDialog(entry.get());
        prompt = std::make_unique<TInpf>(main.get());
        main->SetPrompt(prompt.get());
        setup = std::make_unique<TSSetup>(core, *entry, *list, *prompt, main.get());
        QObject::connect(main.get(), &TSMSFo::setupRequested, setup.get(), &TSSetup::OpenDialog);
        QObject::connect(list.get(), &TUserListForm::groupFileSaved, &core,
                         &AppCore::GroupFileSaved);
        QObject::connect(setup.get(), &TSSetup::groupFileWritten, &core, &AppCore::GroupFileSaved);
        history = std::make_unique<THistoryForm>(
            [dir = core.AppDir](QString& error) { return OpenHistory(HistoryPath(dir), error); },
            main.get());
        QObject::connect(setup.get(), &TSSetup::historyRequested, history.get(),
                         &THistoryForm::OpenHistory);
        QObject::connect(history.get(), &THistoryForm::resendRequested, main.get(),
                         &TSMSFo::PutBackSend);
        QObject::connect(main.get(), &TSMSFo::sendEnded, history.get(), &THistoryForm::Refresh);
    }
    QString Dir() const { return main->Core().ExeDir; }

    // The setup button, then the recipients page.
    void OpenRecipients()
    {
        QTest::mouseClick(Child<QPushButton>(main, "SetBt"), Qt::LeftButton);
        QTEST_ASSERT(setup->isVisible());
        setup->ShowRecipientsPage();
    }
    void DeleteLine(int row)
    {
        SetCurrentRow(Child<QListView>(setup, "GList"), row);
        QTest::mouseClick(Child<QPushButton>(setup, "DeleteUserBT"), Qt::LeftButton);
    }
    void Ok() { QTest::mouseClick(Child<QPushButton>(setup, "OkBt"), Qt::LeftButton); }
    QComboBox* DropDown() const { return Child<QComboBox>(main, "SendNumCB"); }
    QListView* CheckList() const { return Child<QListView>(main, "CListB"); }
    void Send(const QString& text)
    {
        auto* memo = Child<QPlainTextEdit>(main, "SMemo");
        memo->clear();
        Type(memo, text);
        QTest::mouseClick(Child<QPushButton>(main, "SendBT"), Qt::LeftButton);
    }

    // Every file of the application folder and its bytes.
    QMap<QString, QByteArray> Files() const
    {
        QMap<QString, QByteArray> files;
        for (QDirIterator it(Dir(), QDir::Files); it.hasNext();) {
            QFile f(it.next());
            f.open(QIODevice::ReadOnly);
            files.insert(QFileInfo(f).fileName(), f.readAll());
        }
        return files;
    }

    AppFolder folder{true};
    std::unique_ptr<TSMSFo> main;
    std::unique_ptr<TUserListForm> list;
    std::unique_ptr<TUserADF> entry;
    std::unique_ptr<TInpf> prompt;
    std::unique_ptr<TSSetup> setup;
    std::unique_ptr<THistoryForm> history;
};

}  // namespace kemsa::guitest
