// The slide panel, driven through its real handle. Points in the tables are
// mouse positions in the parent's coordinates; the panel subtracts its grab
// offset of 2 px itself, so every expected geometry below follows from the
// point minus (2, 2).
#include "widgets/SlidePan.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace kemsa;

namespace {

// A 400 x 300 parent without a layout, holding one panel at a given geometry.
struct Rig {
    // Declared before panel so the parent exists when panel's initializer runs, since members are
    // initialized in declaration order. Destroying the unique_ptr also deletes the panel and any
    // other children through Qt's parent ownership.
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    // The Rig does not own this pointer; the parent deletes it. A test that deletes the panel
    // itself leaves no dangling child, because a destroyed QObject removes itself from its
    // parent's children.
    TSlidePanel* panel = new TSlidePanel(parent.get());

    // Sets edge and style before the geometry and leaves the parent hidden. Callers can change the
    // frame, limits or palette before calling Show.
    Rig(THandlePosition edge, TSlideType style, QRect geometry)
    {
        parent->resize(400, 300);
        panel->SetHandlePosition(edge);
        panel->SetSlideType(style);
        panel->setGeometry(geometry);
    }

    // Returns false if the window is not exposed before QTest's timeout. The tests wrap it in
    // QVERIFY and stop there.
    bool Show()
    {
        parent->show();
        return QTest::qWaitForWindowExposed(parent.get());
    }
};

// Turns a point in the parent's coordinates into the handle's own, which QTest's mouse functions
// expect. Example: a left-edge panel at (300, 10) with a 1 px frame puts the handle at (301, 11),
// so (303, 60) becomes (2, 49), two pixels in as the grab offset assumes.
QPoint OnHandle(const TSlidePanel* panel, QPoint inParent)
{
    const QPoint local = panel->Handle()->mapFrom(panel->parentWidget(), inParent);
    // QTest reads a null point as "the widget's centre".
    QTEST_ASSERT(!local.isNull());
    return local;
}

// Presses with no modifiers. Passing another button lets a test check that only the left one
// starts a drag.
void Press(TSlidePanel* panel, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mousePress(panel->Handle(), button, {}, OnHandle(panel, at));
}

// Carries whatever buttons the last QTest press left held.
void Move(TSlidePanel* panel, QPoint to)
{
    QTest::mouseMove(panel->Handle(), OnHandle(panel, to));
}

// Release with the same button that was pressed, so QTest's record of held buttons is empty again
// for the next step.
void Release(TSlidePanel* panel, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseRelease(panel->Handle(), button, {}, OnHandle(panel, at));
}

// A move that reports `buttons` as held, whatever QTest last pressed.
void MoveHolding(TSlidePanel* panel, QPoint to, Qt::MouseButtons buttons)
{
    // Built by hand because QTest's mouseMove reports the buttons of its last press; this event
    // states its own held buttons.
    QWidget* handle = panel->Handle();
    const QPoint local = OnHandle(panel, to);
    // A move has no causing button, so it is NoButton; only the held-buttons argument tells the
    // panel whether a drag is going on. The global position is derived from the local one so both
    // agree.
    QMouseEvent move(QEvent::MouseMove, local, handle->mapToGlobal(local), Qt::NoButton, buttons,
                     Qt::NoModifier);
    // Delivered synchronously, so the panel has handled the move when this returns.
    QCoreApplication::sendEvent(handle, &move);
}

// The dimension the handle changes: width for a left or right handle, height for top or bottom. It
// is compared with the value sizeChanged carries.
int Size(const TSlidePanel* panel)
{
    const auto edge = panel->HandlePosition();
    return edge == hpLeft || edge == hpRight ? panel->width() : panel->height();
}

// Counts Paint events reaching the watched object, here the parent, to see whether a move repaints
// it before returning.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the paint go through, so counting does not change what is drawn.
        return false;
    }
};

// True when every pixel equals the top-left one, and also for an empty image. The beveled handle
// fails this and the flat one passes, as flatHandleKeepsItsPlaceAndWorks expects.
bool Uniform(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}

}  // namespace

// Each private slot is a test that QTest runs in order. A slot named X_data feeds X one row at a
// time through QFETCH.
class SlidePanelTest : public QObject {
    Q_OBJECT
private slots:
    void startsAsTheMainWindowExpects();
    void handleSitsAlongItsEdge_data();
    void handleSitsAlongItsEdge();
    void flatHandleKeepsItsPlaceAndWorks();
    void dragResizes_data();
    void dragResizes();
    void onlyTheLeftButtonDrags_data();
    void onlyTheLeftButtonDrags();
    void parentBordersStopTheDrag_data();
    void parentBordersStopTheDrag();
    void lowerLimit_data();
    void lowerLimit();
    void upperLimit_data();
    void upperLimit();
    void lineReleaseAppliesTheLastPassingPosition();
    void dragLineIsStriped();
    void sizeSticksInsideALayout_data();
    void sizeSticksInsideALayout();
    void panelTakesItsLineAlongWhenDeletedMidDrag();
};

void SlidePanelTest::startsAsTheMainWindowExpects()
{
    // Built without a parent, so only defaults are checked here, not layout.
    TSlidePanel panel;
    QCOMPARE(panel.HandlePosition(), hpLeft);
    QCOMPARE(panel.SlideType(), stFull);
    QCOMPARE(panel.MinSize(), 8);
    // A maximum of 0 means no maximum, as the upperLimit rows show: 0 lets the size reach the
    // parent's full size.
    QCOMPARE(panel.MaxSize(), 0);
    QVERIFY(panel.HandleVisible());
    QVERIFY(panel.DragLine()->isHidden());
    // Code that adds widgets to Client() depends on this layout existing; its margins are zero.
    QVERIFY(panel.Client()->layout());
    QCOMPARE(panel.Client()->layout()->contentsMargins(), QMargins());
}

// Geometries are relative to the panel. The 93 x 200 panel with a 1 px frame leaves 91 x 198
// inside, starting at (1, 1). The handle takes 6 px of that and the client the rest: 91 - 6 = 85
// wide for left and right, 198 - 6 = 192 high for top and bottom.
void SlidePanelTest::handleSitsAlongItsEdge_data()
{
    QTest::addColumn<THandlePosition>("edge");
    QTest::addColumn<QRect>("handle");
    QTest::addColumn<QRect>("client");
    QTest::addColumn<Qt::CursorShape>("cursor");

    // A 93 x 200 panel inside its 1 px frame.
    QTest::newRow("left") << hpLeft << QRect(1, 1, 6, 198) << QRect(7, 1, 85, 198)
                          << Qt::SplitHCursor;
    // On the right the handle starts after the client: 1 + 85 = 86.
    QTest::newRow("right") << hpRight << QRect(86, 1, 6, 198) << QRect(1, 1, 85, 198)
                           << Qt::SplitHCursor;
    QTest::newRow("top") << hpTop << QRect(1, 1, 91, 6) << QRect(1, 7, 91, 192) << Qt::SplitVCursor;
    // Likewise on the bottom: 1 + 192 = 193.
    QTest::newRow("bottom") << hpBottom << QRect(1, 193, 91, 6) << QRect(1, 1, 91, 192)
                            << Qt::SplitVCursor;
}

void SlidePanelTest::handleSitsAlongItsEdge()
{
    QFETCH(THandlePosition, edge);
    QFETCH(QRect, handle);
    QFETCH(QRect, client);
    QFETCH(Qt::CursorShape, cursor);

    // Shown first with the default edge, so the change must lay it out again.
    Rig rig(hpLeft, stFull, QRect(10, 10, 93, 200));
    QVERIFY(rig.Show());
    rig.panel->SetHandlePosition(edge);
    // Flushes the layout request that the edge change posted, so geometries are final before they
    // are compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    QCOMPARE(rig.panel->Handle()->geometry(), handle);
    QCOMPARE(rig.panel->Client()->geometry(), client);
    // A vertical handle gets the horizontal split cursor, a horizontal handle the vertical one.
    QCOMPARE(rig.panel->Handle()->cursor().shape(), cursor);
}

void SlidePanelTest::flatHandleKeepsItsPlaceAndWorks()
{
    // Placed near the parent's right side so a leftward drag has room.
    Rig rig(hpLeft, stFull, QRect(300, 10, 93, 200));
    QVERIFY(rig.Show());
    QVERIFY(!Uniform(rig.panel->Handle()->grab().toImage()));  // the raised bevel

    // The handle stays in place and keeps receiving the mouse; only its bevel goes.
    rig.panel->SetHandleVisible(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(Uniform(rig.panel->Handle()->grab().toImage()));
    // The same geometry as the visible left handle.
    QCOMPARE(rig.panel->Handle()->geometry(), QRect(1, 1, 6, 198));

    // A drag of 50 px to the left. The mouse at 253, less the grab offset, puts the handle at 251.
    // With the 1 px frame the panel then starts at 250 and, with its right edge fixed at 392,
    // grows to 143 wide.
    Press(rig.panel, {303, 60});
    Move(rig.panel, {253, 60});
    Release(rig.panel, {253, 60});
    QCOMPARE(rig.panel->geometry(), QRect(250, 10, 143, 200));
}

// Every row drags the handle 50 px outward, so each panel grows by 50, or by 49 for a live right
// or bottom drag.
void SlidePanelTest::dragResizes_data()
{
    QTest::addColumn<THandlePosition>("edge");
    QTest::addColumn<TSlideType>("style");
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<QRect>("lineAtPress");  // null: no line is shown
    QTest::addColumn<QRect>("lineAfterMove");
    QTest::addColumn<bool>("paintsAtOnce");  // the parent paints before the move returns
    QTest::addColumn<QRect>("expected");

    // The left and top edges follow the mouse exactly; a live drag of the right
    // or bottom edge lands 1 px short of the line drag.
    QTest::newRow("left, live") << hpLeft << stFull << QRect(300, 10, 93, 200) << QPoint(303, 60)
                                << QPoint(253, 60) << QRect() << QRect() << false
                                << QRect(250, 10, 143, 200);
    // The handle sits at 10 + 86 = 96, and the move to 148 puts it at 146. With the handle and
    // frame that gives 143 for a line drag and 142 for a live one.
    QTest::newRow("right, live") << hpRight << stFull << QRect(10, 10, 93, 200) << QPoint(98, 60)
                                 << QPoint(148, 60) << QRect() << QRect() << false
                                 << QRect(10, 10, 142, 200);
    QTest::newRow("top, live") << hpTop << stFull << QRect(10, 150, 300, 100) << QPoint(60, 153)
                               << QPoint(60, 103) << QRect() << QRect() << true
                               << QRect(10, 100, 300, 150);
    QTest::newRow("bottom, live") << hpBottom << stFull << QRect(10, 10, 300, 100)
                                  << QPoint(60, 105) << QPoint(60, 155) << QRect() << QRect()
                                  << false << QRect(10, 10, 300, 149);
    // The line is 4 px across and starts where the handle does, inside the frame: x 301 for a
    // panel at 300, then 50 px further after the move.
    QTest::newRow("left, line") << hpLeft << stLine << QRect(300, 10, 93, 200) << QPoint(303, 60)
                                << QPoint(253, 60) << QRect(301, 11, 4, 198)
                                << QRect(251, 11, 4, 198) << true << QRect(250, 10, 143, 200);
    // The right line sits at the handle's 96, then 146; the final width of 143 is one more than in
    // the live row.
    QTest::newRow("right, line") << hpRight << stLine << QRect(10, 10, 93, 200) << QPoint(98, 60)
                                 << QPoint(148, 60) << QRect(96, 11, 4, 198)
                                 << QRect(146, 11, 4, 198) << true << QRect(10, 10, 143, 200);
    QTest::newRow("top, line") << hpTop << stLine << QRect(10, 150, 300, 100) << QPoint(60, 153)
                               << QPoint(60, 103) << QRect(11, 151, 298, 4)
                               << QRect(11, 101, 298, 4) << true << QRect(10, 100, 300, 150);
    // The bottom handle is at 10 + 1 + 92 = 103 in the parent. The line follows it to 153, and the
    // height ends at 150.
    QTest::newRow("bottom, line") << hpBottom << stLine << QRect(10, 10, 300, 100)
                                  << QPoint(60, 105) << QPoint(60, 155) << QRect(11, 103, 298, 4)
                                  << QRect(11, 153, 298, 4) << true << QRect(10, 10, 300, 150);
}

void SlidePanelTest::dragResizes()
{
    QFETCH(THandlePosition, edge);
    QFETCH(TSlideType, style);
    QFETCH(QRect, start);
    QFETCH(QPoint, press);
    QFETCH(QPoint, move);
    QFETCH(QRect, lineAtPress);
    QFETCH(QRect, lineAfterMove);
    QFETCH(bool, paintsAtOnce);
    QFETCH(QRect, expected);

    Rig rig(edge, style, start);
    QVERIFY(rig.Show());
    TSlidePanel* panel = rig.panel;
    TSlide* line = panel->DragLine();
    // The spy and filter are attached after showing, so the first show's paints and sizing are not
    // counted.
    QSignalSpy sizeChanged(panel, &TSlidePanel::sizeChanged);
    PaintCounter parentPaints;
    rig.parent->installEventFilter(&parentPaints);

    Press(panel, press);
    // A null QRect marks a live row, where no line appears.
    if (lineAtPress.isNull()) {
        QVERIFY(line->isHidden());
    } else {
        QVERIFY(line->isVisible());
        // During a line drag the line belongs to the panel's parent, not the panel, which lets it
        // stand at 251 while the panel still starts at 300.
        QCOMPARE(line->parentWidget(), rig.parent.get());
        QCOMPARE(line->geometry(), lineAtPress);
    }

    Move(panel, move);
    // Only a true column is asserted; a false one does not require that no paint happened.
    if (paintsAtOnce)
        QVERIFY(parentPaints.paints > 0);
    // Live rows resize during the move; line rows move only the line.
    if (lineAfterMove.isNull()) {
        QCOMPARE(panel->geometry(), expected);
    } else {
        QCOMPARE(line->geometry(), lineAfterMove);
        QCOMPARE(panel->geometry(), start);  // the size waits for the release
    }

    Release(panel, move);
    QCOMPARE(panel->geometry(), expected);
    QVERIFY(line->isHidden());
    // Exactly one emission over the whole drag, carrying the size after the release.
    QCOMPARE(sizeChanged.count(), 1);
    QCOMPARE(sizeChanged.first().first().toInt(), Size(panel));
}

// Two ways a drag must not happen: the right button held throughout, or a left press followed by a
// move that reports no held button.
void SlidePanelTest::onlyTheLeftButtonDrags_data()
{
    QTest::addColumn<TSlideType>("style");
    QTest::addColumn<Qt::MouseButton>("button");  // pressed, then held or not while moving
    QTest::addColumn<bool>("holdWhileMoving");

    QTest::newRow("right button, live") << stFull << Qt::RightButton << true;
    QTest::newRow("right button, line") << stLine << Qt::RightButton << true;
    QTest::newRow("left press, move without button, live") << stFull << Qt::LeftButton << false;
    QTest::newRow("left press, move without button, line") << stLine << Qt::LeftButton << false;
}

void SlidePanelTest::onlyTheLeftButtonDrags()
{
    QFETCH(TSlideType, style);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, holdWhileMoving);

    // The panel sits near the parent's right side, so the leftward move would have room to resize
    // it.
    const QRect start(300, 10, 93, 200);
    Rig rig(hpLeft, style, start);
    QVERIFY(rig.Show());
    TSlide* line = rig.panel->DragLine();
    // Without tracking, Qt drops buttonless moves before the handle sees them.
    rig.panel->Handle()->setMouseTracking(true);
    QSignalSpy sizeChanged(rig.panel, &TSlidePanel::sizeChanged);

    Press(rig.panel, {303, 60}, button);
    // Recorded after the press: a left press in line style shows the line, as dragResizes checks,
    // and the move must not shift it.
    const QRect lineAtPress = line->geometry();
    // A right press shows no line at all.
    if (button != Qt::LeftButton)
        QVERIFY(line->isHidden());

    // A move of 50 px to the left, the same step that resizes in dragResizes.
    MoveHolding(rig.panel, {253, 60}, holdWhileMoving ? Qt::MouseButtons(button) : Qt::NoButton);
    QCOMPARE(rig.panel->geometry(), start);
    QCOMPARE(line->geometry(), lineAtPress);

    // Even a left release at a new point applies no size when no held move came before it.
    Release(rig.panel, {253, 60}, button);
    QCOMPARE(rig.panel->geometry(), start);
    QVERIFY(line->isHidden());
    QCOMPARE(sizeChanged.count(), 0);
}

void SlidePanelTest::parentBordersStopTheDrag_data()
{
    QTest::addColumn<THandlePosition>("edge");
    QTest::addColumn<TSlideType>("style");
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("lastPassing");
    QTest::addColumn<QPoint>("firstFailing");
    QTest::addColumn<QRect>("expected");

    // Left and top: the point minus the grab offset must stay above 0.
    // Right and bottom: below the parent's size minus 6 (live) or minus 8 (line).
    QTest::newRow("left, live") << hpLeft << stFull << QRect(50, 10, 93, 200) << QPoint(53, 60)
                                << QPoint(3, 60) << QPoint(2, 60) << QRect(0, 10, 143, 200);
    QTest::newRow("left, line") << hpLeft << stLine << QRect(50, 10, 93, 200) << QPoint(53, 60)
                                << QPoint(3, 60) << QPoint(2, 60) << QRect(0, 10, 143, 200);
    QTest::newRow("top, live") << hpTop << stFull << QRect(10, 50, 300, 100) << QPoint(60, 53)
                               << QPoint(60, 3) << QPoint(60, 2) << QRect(10, 0, 300, 150);
    QTest::newRow("top, line") << hpTop << stLine << QRect(10, 50, 300, 100) << QPoint(60, 53)
                               << QPoint(60, 3) << QPoint(60, 2) << QRect(10, 0, 300, 150);
    // For a live right drag, 395 - 2 = 393 is below 394 and passes, while 396 - 2 = 394 fails. The
    // handle at 393 leaves a 389 px panel ending at x 399.
    QTest::newRow("right, live") << hpRight << stFull << QRect(10, 10, 93, 200) << QPoint(98, 60)
                                 << QPoint(395, 60) << QPoint(396, 60) << QRect(10, 10, 389, 200);
    // For a line drag, 393 - 2 = 391 is below 392 and passes, while 394 - 2 = 392 fails; the width
    // ends at 388.
    QTest::newRow("right, line") << hpRight << stLine << QRect(10, 10, 93, 200) << QPoint(98, 60)
                                 << QPoint(393, 60) << QPoint(394, 60) << QRect(10, 10, 388, 200);
    QTest::newRow("bottom, live") << hpBottom << stFull << QRect(10, 10, 300, 100)
                                  << QPoint(60, 105) << QPoint(60, 295) << QPoint(60, 296)
                                  << QRect(10, 10, 300, 289);
    QTest::newRow("bottom, line") << hpBottom << stLine << QRect(10, 10, 300, 100)
                                  << QPoint(60, 105) << QPoint(60, 293) << QPoint(60, 294)
                                  << QRect(10, 10, 300, 288);
}

void SlidePanelTest::parentBordersStopTheDrag()
{
    QFETCH(THandlePosition, edge);
    QFETCH(TSlideType, style);
    QFETCH(QRect, start);
    QFETCH(QPoint, press);
    QFETCH(QPoint, lastPassing);
    QFETCH(QPoint, firstFailing);
    QFETCH(QRect, expected);

    Rig rig(edge, style, start);
    QVERIFY(rig.Show());
    TSlidePanel* panel = rig.panel;

    Press(panel, press);
    Move(panel, lastPassing);
    // Where the last accepted move left the panel and line. Every later rejected point must leave
    // both there.
    const QRect panelThere = panel->geometry();
    const QRect lineThere = panel->DragLine()->geometry();

    // Steps 40 further in the failing direction, to show that rejection holds beyond the border as
    // well. For the left edge this is (2, 60) + (-1, 0) * 40 = (-38, 60).
    const QPoint farBeyond = firstFailing + (firstFailing - lastPassing) * 40;
    for (QPoint beyond : {firstFailing, farBeyond}) {
        Move(panel, beyond);
        QCOMPARE(panel->geometry(), panelThere);
        QCOMPARE(panel->DragLine()->geometry(), lineThere);
    }

    // The release happens at a rejected point, yet the result equals the last passing position.
    Release(panel, farBeyond);
    QCOMPARE(panel->geometry(), expected);
}

void SlidePanelTest::lowerLimit_data()
{
    QTest::addColumn<int>("frameStyle");
    QTest::addColumn<int>("lineWidth");
    QTest::addColumn<int>("minSize");  // -1: left at its default
    QTest::addColumn<int>("frameMinimum");
    QTest::addColumn<int>("limit");

    // In these rows FrameMinimum is the 6 px handle plus twice the line width, or the handle alone
    // with no frame: 6 + 2 * 1 = 8, 6, and 6 + 2 * 3 = 12. The limit is the larger of it and
    // MinSize.
    const int raised = QFrame::Panel | QFrame::Raised;
    QTest::newRow("defaults") << raised << 1 << -1 << 8 << 8;
    QTest::newRow("MinSize below the frame minimum") << raised << 1 << 3 << 8 << 8;
    QTest::newRow("MinSize above the frame minimum") << raised << 1 << 40 << 8 << 40;
    QTest::newRow("no frame") << int(QFrame::NoFrame) << 1 << 0 << 6 << 6;
    QTest::newRow("3 px frame") << raised << 3 << 0 << 12 << 12;
}

void SlidePanelTest::lowerLimit()
{
    QFETCH(int, frameStyle);
    QFETCH(int, lineWidth);
    QFETCH(int, minSize);
    QFETCH(int, frameMinimum);
    QFETCH(int, limit);

    Rig rig(hpRight, stFull, QRect(10, 10, 93, 200));
    // The group list lives there in the main window; it must not squeeze the
    // handle when the panel is at its narrowest.
    rig.panel->Client()->layout()->addWidget(new QListWidget);
    rig.panel->setFrameStyle(frameStyle);
    rig.panel->setLineWidth(lineWidth);
    if (minSize >= 0)
        rig.panel->SetMinSize(minSize);
    QVERIFY(rig.Show());
    // Checked after showing, once the frame style is applied.
    QCOMPARE(rig.panel->FrameMinimum(), frameMinimum);

    // A live right edge ends 6 px right of the point minus the grab offset,
    // so the mouse at x = s + 6 asks for width s (the panel starts at x 10).
    const QPoint handle = rig.panel->Handle()->geometry().center() + rig.panel->pos();
    Press(rig.panel, handle);
    // One pixel under the limit is rejected, and the width stays 93. With the defaults, x 13 asks
    // for 7, which is below 8.
    Move(rig.panel, {limit - 1 + 6, 60});
    QCOMPARE(rig.panel->width(), 93);
    // Exactly at the limit: with the defaults, x 14 asks for 8.
    Move(rig.panel, {limit + 6, 60});
    QCOMPARE(rig.panel->width(), limit);
    // The handle keeps its full width at the narrowest size, even with the list widget in the
    // client.
    QCOMPARE(rig.panel->Handle()->width(), TSlidePanel::kHandleSize);
    Release(rig.panel, {limit + 6, 60});
}

void SlidePanelTest::upperLimit_data()
{
    QTest::addColumn<THandlePosition>("edge");
    QTest::addColumn<int>("minSize");  // -1: left at its default
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<int>("limit");

    // The parent is 400 wide and 300 high.
    QTest::newRow("no maximum") << hpLeft << -1 << 0 << 400;
    QTest::newRow("maximum in range") << hpLeft << -1 << 150 << 150;
    QTest::newRow("maximum equal to MinSize") << hpLeft << 150 << 150 << 150;
    // A maximum below MinSize is not applied, so the parent's size bounds the drag instead.
    QTest::newRow("maximum below MinSize") << hpLeft << 200 << 150 << 400;
    QTest::newRow("maximum just below the parent") << hpLeft << -1 << 399 << 399;
    // A maximum beyond the parent is capped at the parent's size.
    QTest::newRow("maximum beyond the parent") << hpLeft << -1 << 500 << 400;
    QTest::newRow("vertical: no maximum") << hpTop << -1 << 0 << 300;
    QTest::newRow("vertical: maximum in range") << hpTop << -1 << 250 << 250;
}

void SlidePanelTest::upperLimit()
{
    QFETCH(THandlePosition, edge);
    QFETCH(int, minSize);
    QFETCH(int, maxSize);
    QFETCH(int, limit);

    // The panel is 200 px and hangs 100 px over the parent's right or bottom
    // border, so a drag of its left or top edge can ask for more than the
    // parent's size. Pressed 2 px into the handle, the mouse at 503 - s
    // (resp. 403 - s) asks for size s.
    const bool horizontal = edge == hpLeft;
    // The left-edge panel spans 300 to 500, and the top-edge one 200 to 400, each 100 px past the
    // parent.
    Rig rig(edge, stFull, horizontal ? QRect(300, 10, 200, 200) : QRect(10, 200, 300, 200));
    if (minSize >= 0)
        rig.panel->SetMinSize(minSize);
    rig.panel->SetMaxSize(maxSize);
    QVERIFY(rig.Show());
    // The handle is 1 px inside the panel and grabbed 2 px in, so the mouse at 503 - s puts the
    // panel's left at 500 - s and its width at s.
    const auto askFor = [horizontal](int size) {
        return horizontal ? QPoint(503 - size, 60) : QPoint(60, 403 - size);
    };

    // 2 px into the handle, which starts at 301 (or at 201 vertically).
    Press(rig.panel, horizontal ? QPoint(303, 60) : QPoint(60, 203));
    // One over the limit is rejected, and the size stays 200.
    Move(rig.panel, askFor(limit + 1));
    QCOMPARE(Size(rig.panel), 200);
    Move(rig.panel, askFor(limit));
    QCOMPARE(Size(rig.panel), limit);
    Release(rig.panel, askFor(limit));
}

void SlidePanelTest::lineReleaseAppliesTheLastPassingPosition()
{
    Rig rig(hpRight, stLine, QRect(10, 10, 93, 200));
    rig.panel->SetMaxSize(150);
    QVERIFY(rig.Show());
    TSlide* line = rig.panel->DragLine();

    // The handle's grab point is x 96: the mouse at x asks for width x - 5.
    Press(rig.panel, {98, 60});
    // The line goes to 145 - 2 = 143. The point asks for width 140, which lies within 8..150.
    Move(rig.panel, {145, 60});
    QCOMPARE(line->x(), 143);
    Move(rig.panel, {200, 60});  // 195: above the maximum
    // Rejected positions leave the line where it was.
    QCOMPARE(line->x(), 143);
    Move(rig.panel, {12, 60});  // 7: below the frame minimum
    QCOMPARE(line->x(), 143);
    // A line drag changes no size before the release.
    QCOMPARE(rig.panel->width(), 93);

    Release(rig.panel, {12, 60});
    // The release at a rejected point applies the last accepted one, giving width 140.
    QCOMPARE(rig.panel->geometry(), QRect(10, 10, 140, 200));
}

void SlidePanelTest::dragLineIsStriped()
{
    Rig rig(hpLeft, stLine, QRect(300, 10, 93, 200));
    // A distinct colour, so face stripes can be told apart from black.
    const QColor face(200, 30, 30);
    QPalette palette = rig.parent->palette();
    palette.setColor(QPalette::Button, face);
    // Set on the parent, which holds the line during the drag; the line is expected to draw its
    // face in this Button colour.
    rig.parent->setPalette(palette);
    QVERIFY(rig.Show());

    Press(rig.panel, {303, 60});
    // Grabbed while the drag keeps the line visible; after the release it is hidden.
    const QImage image = rig.panel->DragLine()->grab().toImage();
    // Ends the drag, so QTest no longer counts the button as held in later tests.
    Release(rig.panel, {303, 60});

    QCOMPARE(image.size(), QSize(4, 198));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Rows alternate, even rows in the button colour and odd rows black, the same in every
            // column.
            const QColor expected = y % 2 ? QColor(Qt::black) : face;
            // Reports the first wrong pixel with its coordinates and colour name.
            if (image.pixelColor(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3")
                                     .arg(x)
                                     .arg(y)
                                     .arg(image.pixelColor(x, y).name())));
        }
    }
}

void SlidePanelTest::sizeSticksInsideALayout_data()
{
    QTest::addColumn<THandlePosition>("edge");
    QTest::addColumn<TSlideType>("style");

    QTest::newRow("left, live") << hpLeft << stFull;
    QTest::newRow("left, line") << hpLeft << stLine;
    QTest::newRow("top, live") << hpTop << stFull;
}

void SlidePanelTest::sizeSticksInsideALayout()
{
    QFETCH(THandlePosition, edge);
    QFETCH(TSlideType, style);

    // As in the main window: a text edit takes the room the panel leaves, the
    // panel sits at the far end.
    const bool horizontal = edge == hpLeft;
    // A stack-allocated window. The layout, text edit and panel become its children and are
    // destroyed with it.
    QWidget window;
    window.resize(400, 300);
    auto* layout =
        new QBoxLayout(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, &window);
    auto* memo = new QTextEdit;
    auto* panel = new TSlidePanel;
    panel->SetHandlePosition(edge);
    panel->SetSlideType(style);
    // A fixed size set from outside. The drag below still changes it to 143, and the new size
    // holds through later layouts.
    if (horizontal)
        panel->setFixedWidth(93);
    else
        panel->setFixedHeight(93);
    // Stretch 1 gives the text edit all the spare room, which keeps the panel at the far end.
    layout->addWidget(memo, 1);
    layout->addWidget(panel);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const auto size = [&] { return horizontal ? panel->width() : panel->height(); };
    // The right or bottom edge, which stays in place while the panel grows toward the text edit.
    const auto farEdge = [&] {
        return horizontal ? panel->geometry().right() : panel->geometry().bottom();
    };
    const int farEdgeBefore = farEdge();
    // The handle's centre in window coordinates, 2 px in as the grab offset expects.
    const QPoint grab = panel->Handle()->geometry().center() + panel->pos();
    // 50 px toward the text edit, so the panel should grow from 93 to 143.
    const QPoint by50 = horizontal ? QPoint(-50, 0) : QPoint(0, -50);

    Press(panel, grab);
    Move(panel, grab + by50);
    Release(panel, grab + by50);
    // Lets the layout apply the new size before it is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    QCOMPARE(size(), 143);
    // The panel grew on its near side, so its far edge did not move.
    QCOMPARE(farEdge(), farEdgeBefore);
    if (horizontal)
        QVERIFY(memo->geometry().right() < panel->x());
    else
        QVERIFY(memo->geometry().bottom() < panel->y());

    // The window grows by 100 px. The text edit absorbs the change, while the panel keeps its
    // dragged size and stays at the far end.
    window.resize(500, 400);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(size(), 143);
    QCOMPARE(farEdge(), farEdgeBefore + 100);
}

void SlidePanelTest::panelTakesItsLineAlongWhenDeletedMidDrag()
{
    Rig rig(hpLeft, stLine, QRect(300, 10, 93, 200));
    QVERIFY(rig.Show());
    // Sent directly: a QTest press would leave QTest believing the button
    // is still held in the next test.
    QWidget* handle = rig.panel->Handle();
    const QPoint local = OnHandle(rig.panel, {303, 60});
    // LeftButton is both the cause and the held state, as in a real press.
    QMouseEvent press(QEvent::MouseButtonPress, local, handle->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    // QPointer turns null when the line is destroyed, so the check below does not touch freed
    // memory.
    QPointer<TSlide> line = rig.panel->DragLine();
    // The line now belongs to the parent. Deleting the panel removes it only if the panel deletes
    // it itself, and the check below requires that it is gone at once.
    QCOMPARE(line->parentWidget(), rig.parent.get());

    // Rig's unique_ptr later deletes the parent; the deleted panel has already left its children.
    delete rig.panel;
    QVERIFY(line.isNull());
}

// QTEST_MAIN supplies main with an application object. The moc include provides the Q_OBJECT code
// for a class defined in this .cpp file.
QTEST_MAIN(SlidePanelTest)
#include "slidepanel_test.moc"
