// List views that report mouse down and up after their own handling, so the
// line under the mouse is already selected when their window looks at it:
// the list windows reorder lines by pressing on one line and releasing on
// another.
#pragma once

#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>

namespace kemsa::ui {

// What a drag list reports, to whoever connects to it.
class DragSignals : public QObject {
    Q_OBJECT
signals:
    void mouseDown();
    void mouseUp(const QPoint& at);
};

template <typename View> class DragList : public View {
public:
    using View::View;

    DragSignals* Drags() { return &signals_; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        View::mousePressEvent(event);
        emit signals_.mouseDown();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        View::mouseReleaseEvent(event);
        emit signals_.mouseUp(event->position().toPoint());
    }

private:
    DragSignals signals_;
};

using DragListView = DragList<QListView>;   // over a model
using DragListBox = DragList<QListWidget>;  // holding its own lines

}  // namespace kemsa::ui
