// Shared pieces of the window tests.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kemsa::guitest {

// Answers the next modal dialog that opens (a message box or a prompt) by
// running `answer` on it once it is shown; never leaves a test blocked.
inline void AnswerNextModal(std::function<void(QWidget*)> answer)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

// Clicks OK on the next message box and hands its text to `seen`.
inline void AcceptNextMessage(QString* seen = nullptr)
{
    AnswerNextModal([seen](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (seen)
                *seen = box->text();
            box->accept();
        } else {
            w->close();
        }
    });
}

}  // namespace kemsa::guitest
