// List views that report mouse down and up after their own handling, so the
// line under the mouse is already selected when their window looks at it:
// the list windows reorder lines by pressing on one line and releasing on
// another.
#pragma once

#include <QListView>
#include <QListWidget>
#include <QMouseEvent>

namespace kemsa::ui {

// Over a model.
class DragListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

signals:
    void mouseDown();
    void mouseUp(const QPoint& at);

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QListView::mousePressEvent(event);
        emit mouseDown();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QListView::mouseReleaseEvent(event);
        emit mouseUp(event->position().toPoint());
    }
};

// Holding its own lines.
class DragListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

signals:
    void mouseDown();
    void mouseUp(const QPoint& at);

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QListWidget::mousePressEvent(event);
        emit mouseDown();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QListWidget::mouseReleaseEvent(event);
        emit mouseUp(event->position().toPoint());
    }
};

}  // namespace kemsa::ui
