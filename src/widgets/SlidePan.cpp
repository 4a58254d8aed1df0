#include "widgets/SlidePan.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>

namespace kemsa {

namespace {

// Near the parent's right and bottom edges a line drag stops two pixels
// earlier than a live drag does.
constexpr int kLineEdgeMargin = TSlidePanel::kHandleSize + TSlidePanel::kGrabOffset;

bool LayoutHolds(const QLayout* layout, const QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        if (item->layout() && LayoutHolds(item->layout(), widget))
            return true;
    }
    return false;
}

}  // namespace

// The strip the user drags: a one-pixel border of the panel colour around a
// raised bevel, or flat when the bevel is switched off.
class SlideHandle : public QWidget {
public:
    explicit SlideHandle(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

    void SetRaised(bool raised)
    {
        if (raised_ == raised)
            return;
        raised_ = raised;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!raised_)
            return;
        QPainter painter(this);
        qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
    }

private:
    bool raised_ = false;
};

TSlide::TSlide(QWidget* parent) : QWidget(parent)
{
    // The pattern covers every pixel: nothing underneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    BuildPattern();
}

void TSlide::BuildPattern()
{
    pattern_ = QImage(8, 8, QImage::Format_RGB32);
    const QRgb face = palette().color(QPalette::Button).rgb();
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < pattern_.height(); ++y)
        for (int x = 0; x < pattern_.width(); ++x)
            pattern_.setPixel(x, y, y % 2 ? black : face);
}

void TSlide::changeEvent(QEvent* event)
{
    // The line takes the palette of whichever widget it is shown in.
    if (event->type() == QEvent::PaletteChange) {
        BuildPattern();
        update();
    }
    QWidget::changeEvent(event);
}

void TSlide::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QBrush(pattern_));
}

TSlidePanel::TSlidePanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);

    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    handle_ = new SlideHandle(this);
    handle_->installEventFilter(this);

    client_ = new QWidget(this);
    auto* clientLayout = new QVBoxLayout(client_);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    layout_->addWidget(handle_);
    layout_->addWidget(client_, 1);

    line_ = new TSlide(this);
    line_->hide();

    minSize_ = FrameMinimum();
    LayOutHandle();
}

TSlidePanel::~TSlidePanel()
{
    // Mid-drag the line is the parent's child, not ours.
    delete line_.data();
}

QWidget* TSlidePanel::Handle() const
{
    return handle_;
}

void TSlidePanel::SetHandlePosition(THandlePosition position)
{
    if (position == handlePosition_)
        return;
    handlePosition_ = position;
    LayOutHandle();
}

void TSlidePanel::SetHandleVisible(bool visible)
{
    if (visible == handleVisible_)
        return;
    handleVisible_ = visible;
    LayOutHandle();
}

int TSlidePanel::FrameMinimum() const
{
    return kHandleSize + 2 * frameWidth();
}

int TSlidePanel::LowerLimit() const
{
    return std::max(FrameMinimum(), minSize_);
}

void TSlidePanel::SetPanelSize(int size)
{
    panelSize_ = std::max(size, LowerLimit());
    if (Horizontal()) {
        setMinimumWidth(LowerLimit());
        setMaximumWidth(panelSize_);
        resize(panelSize_, height());
    } else {
        setMinimumHeight(LowerLimit());
        setMaximumHeight(panelSize_);
        resize(width(), panelSize_);
    }
    updateGeometry();
}

QSize TSlidePanel::sizeHint() const
{
    QSize hint = QFrame::sizeHint();
    if (panelSize_ > 0) {
        if (Horizontal())
            hint.setWidth(panelSize_);
        else
            hint.setHeight(panelSize_);
    }
    return hint;
}

// The largest size the panel can take in its parent without taking room the
// neighbours need: in a box layout along the handle's axis, the parent's
// size less the minimum sizes of the other items, the margins and the
// spacing; else the whole parent.
int TSlidePanel::RoomInParent() const
{
    const QWidget* parent = parentWidget();
    const int whole = Horizontal() ? parent->width() : parent->height();
    const auto* box = qobject_cast<const QBoxLayout*>(parent->layout());
    if (!box)
        return whole;
    const bool boxHorizontal =
        box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
    const int index = box->indexOf(this);
    if (index < 0 || boxHorizontal != Horizontal())
        return whole;
    const QSize all = box->minimumSize();
    const QSize own = box->itemAt(index)->minimumSize();
    const int others = Horizontal() ? all.width() - own.width() : all.height() - own.height();
    return whole - others;
}

void TSlidePanel::LayOutHandle()
{
    handle_->SetRaised(handleVisible_);
    switch (handlePosition_) {
    case hpLeft:
        layout_->setDirection(QBoxLayout::LeftToRight);
        break;
    case hpRight:
        layout_->setDirection(QBoxLayout::RightToLeft);
        break;
    case hpTop:
        layout_->setDirection(QBoxLayout::TopToBottom);
        break;
    case hpBottom:
        layout_->setDirection(QBoxLayout::BottomToTop);
        break;
    }
    if (Horizontal()) {
        handle_->setMinimumSize(kHandleSize, 0);
        handle_->setMaximumSize(kHandleSize, QWIDGETSIZE_MAX);
        handle_->setCursor(Qt::SplitHCursor);
    } else {
        handle_->setMinimumSize(0, kHandleSize);
        handle_->setMaximumSize(QWIDGETSIZE_MAX, kHandleSize);
        handle_->setCursor(Qt::SplitVCursor);
    }
}

bool TSlidePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != handle_)
        return QFrame::eventFilter(watched, event);
    // All of the handle's button and move events are ours, whichever button:
    // none of them reaches the panel's own handlers.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:  // Qt's form of the second press
        HandlePress(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        HandleMove(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        HandleRelease(static_cast<QMouseEvent*>(event));
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}

QPoint TSlidePanel::DragPoint(const QMouseEvent* event) const
{
    const QPoint offset(kGrabOffset, kGrabOffset);
    return handle_->mapTo(parentWidget(), event->position().toPoint() - offset);
}

void TSlidePanel::HandlePress(const QMouseEvent* event)
{
    QWidget* parent = parentWidget();
    // A panel that is a window of its own has nothing to be sized within.
    if (event->button() != Qt::LeftButton || !parent)
        return;

    grab_ = DragPoint(event);
    dx_ = x() - grab_.x();
    dy_ = y() - grab_.y();
    lowerLimit_ = LowerLimit();
    upperLimit_ = Horizontal() ? parent->width() : parent->height();
    if (maxSize_ > 0 && maxSize_ >= minSize_ && maxSize_ < upperLimit_)
        upperLimit_ = maxSize_;
    // In a layout the panel's neighbours keep the room they need.
    if (ManagedByLayout())
        upperLimit_ = std::max(lowerLimit_, std::min(upperLimit_, RoomInParent()));
    dragging_ = true;

    if (slideType_ != stLine || !line_)
        return;
    line_->setParent(parent);
    if (Horizontal())
        line_->setGeometry(grab_.x(), handle_->y() + y(), kLineSize, handle_->height());
    else
        line_->setGeometry(handle_->x() + x(), grab_.y(), handle_->width(), kLineSize);
    line_->show();  // reparenting stacked it above its new siblings
}

void TSlidePanel::HandleMove(const QMouseEvent* event)
{
    QWidget* parent = parentWidget();
    if (!dragging_ || !(event->buttons() & Qt::LeftButton) || !parent)
        return;

    const QPoint p = DragPoint(event);
    const QRect r = geometry();
    const bool line = slideType_ == stLine;
    int size = 0;
    bool edgeOk = false;
    switch (handlePosition_) {
    case hpLeft:
        size = r.x() + r.width() - (p.x() + dx_);
        edgeOk = p.x() > 0;
        break;
    case hpRight:
        size = line ? r.width() - r.x() + p.x() + dx_ : p.x() - r.x() + kHandleSize;
        edgeOk = p.x() < parent->width() - (line ? kLineEdgeMargin : kHandleSize);
        break;
    case hpTop:
        size = r.y() + r.height() - (p.y() + dy_);
        edgeOk = p.y() > 0;
        break;
    case hpBottom:
        size = line ? r.height() - r.y() + p.y() + dy_ : p.y() - r.y() + kHandleSize;
        edgeOk = p.y() < parent->height() - (line ? kLineEdgeMargin : kHandleSize);
        break;
    }
    if (!edgeOk || size < lowerLimit_ || size > upperLimit_)
        return;

    if (line) {
        if (!line_)
            return;
        if (Horizontal())
            line_->move(p.x(), line_->y());
        else
            line_->move(line_->x(), p.y());
        // Erase the line's old place before the next mouse event arrives.
        parent->repaint();
        return;
    }
    switch (handlePosition_) {
    case hpLeft:
        ApplyGeometry(QRect(p.x() + dx_, r.y(), size, r.height()));
        break;
    case hpRight:
        ApplyGeometry(QRect(r.x(), r.y(), size, r.height()));
        break;
    case hpTop:
        ApplyGeometry(QRect(r.x(), p.y() + dy_, r.width(), size));
        parent->repaint();
        break;
    case hpBottom:
        ApplyGeometry(QRect(r.x(), r.y(), r.width(), size));
        break;
    }
}

void TSlidePanel::HandleRelease(const QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    if (slideType_ != stLine || !line_ || line_->isHidden())
        return;

    // No limit check here: the line only ever stood where the limits allowed.
    const QRect r = geometry();
    const int lineX = line_->x();
    const int lineY = line_->y();
    switch (handlePosition_) {
    case hpLeft:
        ApplyGeometry(QRect(lineX + dx_, r.y(), r.x() + r.width() - lineX - dx_, r.height()));
        break;
    case hpRight:
        ApplyGeometry(QRect(r.x(), r.y(), r.width() + lineX + dx_ - r.x(), r.height()));
        break;
    case hpTop:
        ApplyGeometry(QRect(r.x(), lineY + dy_, r.width(), r.y() + r.height() - lineY - dy_));
        break;
    case hpBottom:
        ApplyGeometry(QRect(r.x(), r.y(), r.width(), r.height() + lineY + dy_ - r.y()));
        break;
    }
    line_->hide();
    line_->setParent(this);
}

void TSlidePanel::ApplyGeometry(const QRect& geometry)
{
    const int before = Horizontal() ? width() : height();
    // A layout would undo a plain resize at its next pass; the size the
    // panel asks for is what it honours.
    if (ManagedByLayout())
        SetPanelSize(Horizontal() ? geometry.width() : geometry.height());
    // Also placed at once, layout or not, so the next mouse move computes from
    // the new geometry even before the layout has run.
    setGeometry(geometry);
    const int after = Horizontal() ? width() : height();
    if (after != before)
        emit sizeChanged(after);
}

bool TSlidePanel::ManagedByLayout() const
{
    const QWidget* parent = parentWidget();
    return parent && parent->layout() && LayoutHolds(parent->layout(), this);
}

}  // namespace kemsa
