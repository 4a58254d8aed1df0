// A panel the user resizes by dragging a thin handle along one of its edges,
// either live (the panel follows the mouse) or through a patterned line that
// follows the mouse and gives the panel its new size on release.
#pragma once

#include <QFrame>
#include <QImage>
#include <QPoint>
#include <QPointer>

class QBoxLayout;
class QMouseEvent;

namespace kemsa {

class SlideHandle;

// The edge that carries the handle: left and right change the width, top and
// bottom the height.
enum THandlePosition { hpLeft, hpRight, hpTop, hpBottom };

// stLine: a line follows the mouse and the size changes on release;
// stFull: the size changes while the mouse moves.
enum TSlideType { stLine, stFull };

// The drag line: rows alternate between black and the button colour, so it
// stays visible over any background.
class TSlide : public QWidget {
public:
    explicit TSlide(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildPattern();

    QImage pattern_;  // 8 x 8
};

class TSlidePanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHandleSize = 6;
    static constexpr int kGrabOffset = 2;
    static constexpr int kLineSize = kHandleSize - 2;

    explicit TSlidePanel(QWidget* parent = nullptr);
    ~TSlidePanel() override;

    THandlePosition HandlePosition() const { return handlePosition_; }
    void SetHandlePosition(THandlePosition position);
    TSlideType SlideType() const { return slideType_; }
    void SetSlideType(TSlideType type) { slideType_ = type; }
    // Smallest size a drag reaches; the frame minimum wins when it is larger.
    int MinSize() const { return minSize_; }
    void SetMinSize(int size) { minSize_ = size; }
    // Largest size a drag reaches; used only when above 0, not below MinSize
    // and below the parent's size, else the parent's size is the limit.
    int MaxSize() const { return maxSize_; }
    void SetMaxSize(int size) { maxSize_ = size; }
    // false leaves the handle flat; it keeps its thickness and still works.
    bool HandleVisible() const { return handleVisible_; }
    void SetHandleVisible(bool visible);

    // The handle's thickness plus the frame on both sides.
    int FrameMinimum() const;

    // The size the panel asks for along the handle's axis: its width for a
    // left or right handle, its height for a top or bottom one; a drag in a
    // layout sets it too. Alone the panel takes it at once. In a layout it
    // is given that size but never more; when the layout is short of room,
    // neighbours with a stretch factor give way first, down to their minimum
    // sizes, then the panel, down to the lower limit of a drag. So a panel
    // asked to be larger than its window holds never makes the window
    // larger, and takes its size back when the window grows again. A drag
    // in a box layout along the axis stops where the neighbours would go
    // below their minimum sizes.
    void SetPanelSize(int size);
    // 0 until SetPanelSize or a drag in a layout sets it.
    int PanelSize() const { return panelSize_; }

    QSize sizeHint() const override;

    QWidget* Handle() const;
    TSlide* DragLine() const { return line_; }
    // The area beside the handle for the panel's own controls; it has a
    // layout with zero margins.
    QWidget* Client() const { return client_; }

signals:
    // A drag gave the panel a new width (left, right handle) or height (top,
    // bottom handle).
    void sizeChanged(int size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Horizontal() const { return handlePosition_ == hpLeft || handlePosition_ == hpRight; }
    void LayOutHandle();
    QPoint DragPoint(const QMouseEvent* event) const;
    void HandlePress(const QMouseEvent* event);
    void HandleMove(const QMouseEvent* event);
    void HandleRelease(const QMouseEvent* event);
    void ApplyGeometry(const QRect& geometry);
    bool ManagedByLayout() const;
    int LowerLimit() const;
    int RoomInParent() const;

    THandlePosition handlePosition_ = hpLeft;
    TSlideType slideType_ = stFull;
    int minSize_ = 0;
    int maxSize_ = 0;
    bool handleVisible_ = true;
    int panelSize_ = 0;

    QBoxLayout* layout_ = nullptr;
    SlideHandle* handle_ = nullptr;
    QWidget* client_ = nullptr;
    // Lives in the parent while a drag uses it, so the parent may delete it
    // before us.
    QPointer<TSlide> line_;

    // The drag state, fixed at the press.
    bool dragging_ = false;
    QPoint grab_;  // in the parent's coordinates
    int dx_ = 0;   // from the grab point to the panel's left edge
    int dy_ = 0;   // from the grab point to the panel's top edge
    int lowerLimit_ = 0;
    int upperLimit_ = 0;
};

}  // namespace kemsa
