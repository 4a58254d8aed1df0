// A list box that reports mouse down and up after its own handling, so the
// line under the mouse is already selected when its window looks at it: the
// list windows reorder lines by pressing on one line and releasing on another.
#pragma once

#include <QListWidget>
#include <QMouseEvent>

#include <functional>

namespace kemsa::ui {

class DragListBox : public QListWidget {
public:
    using QListWidget::QListWidget;

    std::function<void()> mouseDown;
    std::function<void(const QPoint&)> mouseUp;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QListWidget::mousePressEvent(event);
        if (mouseDown)
            mouseDown();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QListWidget::mouseReleaseEvent(event);
        if (mouseUp)
            mouseUp(event->position().toPoint());
    }
};

}  // namespace kemsa::ui
