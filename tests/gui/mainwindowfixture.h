// The main window's test fixture: an application folder, an account stored
// as the setup dialog stores it, the window opened on them, modal windows
// answered as a user would, keys typed and drop-down lines picked.
#pragma once

#include "core/myutill.h"
#include "core/settings.h"
#include "gateway/xroshot.h"
#include "ui/InputBX.h"
#include "ui/SMSform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace kemsa::guitest {

inline const std::string kMachine = "TESTPC";

inline QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The window's message texts use CR line breaks; the message box shows LF.
inline QString Shown(const char* utf8)
{
    return U(utf8).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// An application folder: the executable's place (an empty file written on a
// known day), the settings file, and the sample address book when asked.
class AppFolder {
public:
    explicit AppFolder(bool addressBook)
    {
        QFile exe(Exe());
        exe.open(QIODevice::WriteOnly);
        exe.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(12, 0)),
                        QFileDevice::FileModificationTime);
        if (addressBook) {
            const QString fixtures = QStringLiteral(KEMSA_FIXTURES_DIR "/");
            for (const QString& name : {QStringLiteral("listinfo.kms"), U("친구들.kul")})
                QFile::copy(fixtures + name, dir_.filePath(name));
        }
    }
    QString Exe() const { return dir_.filePath(QStringLiteral("kemsa")); }
    QString Settings() const { return dir_.filePath(QStringLiteral("kemsa.ini")); }
    std::string Info(const char* key) const { return ReadIniValue(Settings(), "INFO", key, ""); }

private:
    QTemporaryDir dir_;
};

struct Account {
    std::string id = "tester";
    std::string password = "pw1234";
    std::string phone = "01099998888";
    bool lockSetup = false;
    bool lockSend = false;
};

// Stores the account the way the setup dialog does, on this computer, with
// the gateway at `port`.
inline void StoreAccount(const AppFolder& folder, const Account& account, int port)
{
    const SettingsFile settings(folder.Settings(), kMachine);
    settings.WriteStoredValue("cn", kMachine);
    settings.WriteStoredValue("id", account.id);
    settings.WriteMachineValue("pw", account.password);
    settings.WriteStoredValue("hp", account.phone);
    settings.WriteStoredValue("chk1", account.lockSetup ? "true" : "false");
    settings.WriteStoredValue("chk2", account.lockSend ? "true" : "false");
    settings.WriteStoredValue("xroip", "127.0.0.1");
    settings.WriteStoredValue("xroport", std::to_string(port));
}

// The gateway pauses cut short, so that a send takes milliseconds.
enum class Timings { Short, Default };

inline std::unique_ptr<TSMSFo> OpenWindow(const AppFolder& folder, Timings timings = Timings::Short)
{
    auto window = std::make_unique<TSMSFo>(folder.Exe(), kMachine);
    if (timings == Timings::Short) {
        window->Core().GatewayClient->SendPauseMs = 5;
        window->Core().GatewayClient->ReplyWaitMs = 3000;
    }
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the main window did not become active");
    return window;
}

// Answers every modal window that opens while it lives: a message box with
// OK (its text kept); the input prompt with the next scripted answer typed
// and Enter, or Escape when the script says nothing (its caption kept).
class Modals {
public:
    explicit Modals(std::deque<std::optional<QString>> answers = {}) : answers_(std::move(answers))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(5);
    }

    QStringList messages;
    QStringList prompts;
    bool promptsMasked = true;

private:
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == answered_)
            return;
        answered_ = modal;  // a window stays answered until it is gone
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            box->accept();
        } else if (auto* prompt = qobject_cast<TInpf*>(modal)) {
            prompts << prompt->windowTitle();
            promptsMasked &=
                Child<QLineEdit>(prompt, "InputEdit")->echoMode() == QLineEdit::Password;
            std::optional<QString> answer;
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
            if (answer) {
                QTest::keyClicks(Child<QLineEdit>(prompt, "InputEdit"), *answer);
                QTest::keyClick(Child<QLineEdit>(prompt, "InputEdit"), Qt::Key_Return);
            } else {
                QTest::keyClick(Child<QLineEdit>(prompt, "InputEdit"), Qt::Key_Escape);
            }
        } else {
            modal->close();
        }
        QTimer::singleShot(0, &timer_, [this] { answered_ = nullptr; });
    }

    std::deque<std::optional<QString>> answers_;
    QTimer timer_;
    QWidget* answered_ = nullptr;
};

// Types `text` into `widget` one key per character (also characters no key
// code names, such as Hangul syllables).
inline void Type(QWidget* widget, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString one(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            one += text.at(++i);
        if (one == QLatin1String("\n"))
            QTest::keyClick(widget, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, one, Qt::NoModifier);
    }
}

// Picks line `line` of the drop-down in its list, with the keys.
inline void PickLine(QComboBox* box, int line)
{
    box->showPopup();
    QAbstractItemView* view = box->view();
    int row = view->currentIndex().row();
    for (; row < line; ++row)
        QTest::keyClick(view, Qt::Key_Down);
    for (; row > line; --row)
        QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
}

inline QString RecordText(const QJsonObject& record, const char* key)
{
    return record.value(QLatin1String(key)).toString();
}

}  // namespace kemsa::guitest
