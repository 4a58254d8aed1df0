// Shared pieces of the window tests.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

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

// A window's control, found by its object name as a user finds it by its
// place: the windows keep their controls to themselves.
inline const QObject* AsObject(const QObject* object)
{
    return object;
}
inline const QObject* AsObject(const QObject& object)
{
    return &object;
}
template <typename D> const QObject* AsObject(const std::unique_ptr<D>& object)
{
    return object.get();
}
template <typename D> const QObject* AsObject(const QPointer<D>& object)
{
    return object.data();
}

template <typename T, typename Parent> T* Child(const Parent& parent, const char* name)
{
    const QObject* object = AsObject(parent);
    QTEST_ASSERT(object);
    T* child = object->template findChild<T*>(QLatin1String(name));
    if (!child)
        qFatal("no control named %s of the expected kind", name);
    return child;
}

// A list view's lines, as a user reads and picks them.
inline int Rows(const QAbstractItemView* view)
{
    return view->model() ? view->model()->rowCount() : 0;
}
inline QString LineText(const QAbstractItemView* view, int row)
{
    return view->model()->index(row, 0).data().toString();
}
inline QStringList Lines(const QAbstractItemView* view)
{
    QStringList lines;
    for (int row = 0; row < Rows(view); ++row)
        lines << LineText(view, row);
    return lines;
}
inline void SetCurrentRow(QAbstractItemView* view, int row)
{
    view->setCurrentIndex(view->model()->index(row, 0));
}
// The one selected line, or -1.
inline int SelectedRow(const QAbstractItemView* view)
{
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    return selected.size() == 1 ? selected.first().row() : -1;
}
inline QPoint LineCentre(const QAbstractItemView* view, int row)
{
    return view->visualRect(view->model()->index(row, 0)).center();
}
// The tick of every line of a check list.
inline QList<bool> Checks(const QAbstractItemView* view)
{
    QList<bool> checks;
    for (int row = 0; row < Rows(view); ++row)
        checks << (view->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
    return checks;
}
// Clicks the tick box of a line, where a user clicks it.
inline void ClickCheck(QAbstractItemView* view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = index.data().toString();
    const QRect check =
        view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, check.center());
}

}  // namespace kemsa::guitest
