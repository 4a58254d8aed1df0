// Every window fits its texts: the setup dialog's tabs, the prompt's question
// in its title bar, the entry dialog in both kinds, the main window with its
// side panel dragged or restored too wide, and Qt's own texts in Korean.
// Controls are found by their object names. The same program runs again at
// QT_SCALE_FACTOR=2, where text metrics round differently (see
// tests/CMakeLists.txt).
#include "app/appcore.h"
#include "core/myutill.h"
#include "recipients/record.h"
#include "ui/InputBX.h"
#include "ui/SMSform.h"
#include "ui/Setupf.h"
#include "ui/ULform.h"
#include "ui/UserADD.h"
#include "ui/uikit.h"
#include "widgets/SlidePan.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <memory>
#include <string>

using namespace kemsa;

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Lets every pending layout pass run, as the event loop would before the
// next paint.
void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// The controls of `root` that carry a caption and are shown but narrower
// than they need for it (push buttons, check and radio boxes, labels, group
// box titles), one line each; empty when every caption fits.
QStringList ClippedCaptions(const QWidget* root)
{
    QStringList clipped;
    const auto check = [&](const QWidget* w, const QString& text, int needed) {
        if (!text.isEmpty() && w->isVisible() && w->width() < needed) {
            clipped << QStringLiteral("%1 \"%2\": %3 < %4")
                           .arg(w->objectName(), text)
                           .arg(w->width())
                           .arg(needed);
        }
    };
    for (const QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!qobject_cast<const QToolButton*>(b))
            check(b, b->text(), b->sizeHint().width());
    }
    for (const QLabel* l : root->findChildren<QLabel*>())
        check(l, l->text(), l->minimumSizeHint().width());
    for (const QGroupBox* g : root->findChildren<QGroupBox*>())
        check(g, g->title(), g->minimumSizeHint().width());
    return clipped;
}

// An application folder holding the sample address book: the group 친구들
// (its members in 친구들.kul) first, then two persons.
class AppFolder {
public:
    AppFolder()
    {
        QFile exe(Exe());
        QTEST_ASSERT(exe.open(QIODevice::WriteOnly));
        for (const QString& name : {QStringLiteral("listinfo.kms"), U("친구들.kul")})
            QTEST_ASSERT(
                QFile::copy(QStringLiteral(KEMSA_FIXTURES_DIR "/") + name, dir_.filePath(name)));
    }
    QString Exe() const { return dir_.filePath(QStringLiteral("kemsa")); }
    QString Settings() const { return dir_.filePath(QStringLiteral("kemsa.ini")); }

private:
    QTemporaryDir dir_;
};

std::unique_ptr<TSMSFo> OpenMainWindow(const AppFolder& folder)
{
    auto window = std::make_unique<TSMSFo>(folder.Exe(), std::string("TESTPC"));
    window->show();
    QTEST_ASSERT(QTest::qWaitForWindowExposed(window.get()));
    Settle();
    return window;
}

// The main window with the windows the application creates beside it.
struct Windows {
    AppFolder folder;
    std::unique_ptr<TSMSFo> main = OpenMainWindow(folder);
    TUserListForm listWindow{main->Core().ExeDir};
    TUserADF entryDialog{main->Core().ExeDir, main.get()};
    TInpf prompt{main.get()};
    TSSetup setup{main->Core(), entryDialog, listWindow, prompt, main.get()};
};

// Ten Hangul syllables: the memo always shows at least this much of a line,
// whatever the side panel takes.
int MemoMinimumText(const QWidget* memo)
{
    return QFontMetrics(memo->font()).horizontalAdvance(QString(10, QChar(0xAC00)));
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The application's font, as the program's windowed start sets it.
        ui::ApplyKoreanFont();
    }

    void setupDialogShowsEveryTabAndCaption();
    void promptTitleBarHoldsTheQuestion_data();
    void promptTitleBarHoldsTheQuestion();
    void entryDialogKeepsOneSizeForBothKinds();
    void mainWindowCaptionsFit();
    void mainWindowReserveFits_data();
    void mainWindowReserveFits();
    void listWindowCaptionsFit();
    void sidePanelNeverWidensTheMainWindow_data();
    void sidePanelNeverWidensTheMainWindow();
    void qtOwnTextsAreKorean();
};

void LayoutTest::setupDialogShowsEveryTabAndCaption()
{
    Windows w;
    w.setup.OpenDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&w.setup));
    Settle();
    // Never below the design's client size.
    QVERIFY(w.setup.width() >= 253);
    QVERIFY(w.setup.height() >= 201);

    auto* pages = w.setup.findChild<QTabWidget*>(QStringLiteral("infoPage"));
    QVERIFY(pages);
    QTabBar* tabs = pages->tabBar();
    QCOMPARE(tabs->count(), 4);
    // No scroll arrows: every tab is there at once, none elided.
    for (const QToolButton* arrow : tabs->findChildren<QToolButton*>())
        QVERIFY(!arrow->isVisible());
    const QFontMetrics metrics(tabs->font());
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect tab = tabs->tabRect(i);
        QVERIFY2(tab.width() > metrics.horizontalAdvance(tabs->tabText(i)),
                 qPrintable(tabs->tabText(i)));
        QVERIFY2(tabs->rect().contains(tab), qPrintable(tabs->tabText(i)));
    }
    QVERIFY(tabs->mapTo(&w.setup, tabs->rect().bottomRight()).x() < w.setup.width());

    // Every page's captions, each page in turn.
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        Settle();
        const QStringList clipped = ClippedCaptions(&w.setup);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }
}

void LayoutTest::promptTitleBarHoldsTheQuestion_data()
{
    QTest::addColumn<QString>("caption");
    // The questions the program asks: the setup lock, the send lock, and the
    // setup dialog's change of password.
    QTest::newRow("setup lock") << U("암호를 입력하세요!");
    QTest::newRow("send lock") << U("암호를 입력하세요");
    QTest::newRow("old password") << U("예전 암호를 입력하세요!");
}

void LayoutTest::promptTitleBarHoldsTheQuestion()
{
    QFETCH(QString, caption);
    TInpf prompt;
    char buffer[TInpf::kBufferSize] = {};
    // A short question first: the prompt is reused, and must grow for a long one.
    prompt.PreparePrompt(true, QStringLiteral("?"), buffer);
    prompt.PreparePrompt(true, caption, buffer);
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    Settle();

    QCOMPARE(prompt.windowTitle(), caption);
    QVERIFY(prompt.width() >= 194);
    QVERIFY(prompt.height() >= 42);
    // A title bar draws the caption (window managers usually draw it bold)
    // beside the window's icon and its three buttons, each about as wide as
    // the bar is high.
    QFont title = prompt.font();
    title.setBold(true);
    const int text = QFontMetrics(title).horizontalAdvance(caption);
    const int buttons = 3 * prompt.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    QVERIFY2(prompt.width() >= text + buttons,
             qPrintable(QStringLiteral("%1 < %2 + %3").arg(prompt.width()).arg(text).arg(buttons)));
    const QStringList clipped = ClippedCaptions(&prompt);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

void LayoutTest::entryDialogKeepsOneSizeForBothKinds()
{
    // Opened as the user opens it: the setup dialog's 추가 on its recipients page.
    Windows w;
    w.setup.OpenDialog();
    auto* pages = w.setup.findChild<QTabWidget*>(QStringLiteral("infoPage"));
    auto* add = w.setup.findChild<QPushButton*>(QStringLiteral("adduserBT"));
    QVERIFY(pages && add);
    pages->setCurrentIndex(1);
    QTest::mouseClick(add, Qt::LeftButton);
    TUserADF& dialog = w.entryDialog;
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Settle();
    const QSize person = dialog.size();
    QVERIFY(person.width() >= 253);
    QVERIFY(person.height() >= 88);
    QStringList clipped = ClippedCaptions(&dialog);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));

    // The kinds swap the number's label for the list file's button and back.
    auto* group = dialog.findChild<QRadioButton*>(QStringLiteral("GRB"));
    auto* single = dialog.findChild<QRadioButton*>(QStringLiteral("PRB"));
    auto* fileButton = dialog.findChild<QPushButton*>(QStringLiteral("ddbt"));
    QVERIFY(group && single && fileButton);
    QTest::mouseClick(group, Qt::LeftButton);
    Settle();
    QVERIFY(fileButton->isVisible());
    QCOMPARE(dialog.size(), person);
    clipped = ClippedCaptions(&dialog);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));

    QTest::mouseClick(single, Qt::LeftButton);
    Settle();
    QVERIFY(!fileButton->isVisible());
    QCOMPARE(dialog.size(), person);

    // Locked to a group, as for an edit of a group's entry.
    dialog.LockEntryKind(kKindGroup);
    Settle();
    QVERIFY(fileButton->isVisible());
    QVERIFY(!single->isEnabled());
    QCOMPARE(dialog.size(), person);
}

void LayoutTest::mainWindowCaptionsFit()
{
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    QVERIFY(w->width() >= 400);
    QVERIFY(w->height() >= 230);
    const QStringList clipped = ClippedCaptions(w.get());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    // The drop-down lies between the two buttons, overlapping neither.
    auto* send = w->findChild<QPushButton*>(QStringLiteral("SendBT"));
    auto* setup = w->findChild<QPushButton*>(QStringLiteral("SetBt"));
    auto* numbers = w->findChild<QComboBox*>(QStringLiteral("SendNumCB"));
    QVERIFY(send && setup && numbers);
    QVERIFY(send->geometry().right() < numbers->x());
    QVERIFY(numbers->geometry().right() < setup->x());

    // The narrowest the window can be made still shows both buttons whole.
    w->resize(1, w->height());
    Settle();
    QVERIFY(w->width() >= setup->width() + send->width());
    QVERIFY(send->geometry().right() < numbers->x());
    QVERIFY(numbers->geometry().right() < setup->x());
    QVERIFY(setup->geometry().right() < w->width());
}

void LayoutTest::mainWindowReserveFits_data()
{
    QTest::addColumn<bool>("narrowest");
    QTest::newRow("design size") << false;
    QTest::newRow("narrowest window") << true;
}

// The reservation's check box sits whole between the send button and the
// drop-down; while it is on, its time shows whole in a strip of its own over
// the memo, and the window keeps its size.
void LayoutTest::mainWindowReserveFits()
{
    QFETCH(bool, narrowest);
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    auto* send = w->findChild<QPushButton*>(QStringLiteral("SendBT"));
    auto* reserve = w->findChild<QCheckBox*>(QStringLiteral("ReserveCB"));
    auto* time = w->findChild<QDateTimeEdit*>(QStringLiteral("ReserveTimeEdit"));
    auto* numbers = w->findChild<QComboBox*>(QStringLiteral("SendNumCB"));
    auto* setup = w->findChild<QPushButton*>(QStringLiteral("SetBt"));
    auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("SMemo"));
    QVERIFY(send && reserve && time && numbers && setup && memo);
    if (narrowest) {
        w->resize(1, w->height());
        Settle();
    }
    const QSize size = w->size();
    const int memoHeight = memo->height();

    reserve->click();
    Settle();
    QVERIFY(time->isVisible());
    QCOMPARE(w->size(), size);
    const QStringList clipped = ClippedCaptions(w.get());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    QVERIFY(send->geometry().right() < reserve->x());
    QVERIFY(reserve->geometry().right() < numbers->x());
    QVERIFY(numbers->geometry().right() < setup->x());
    QVERIFY(setup->geometry().right() < w->width());
    // The time whole, with its calendar button, inside the window and over the memo.
    QVERIFY2(
        time->width() >= time->sizeHint().width(),
        qPrintable(QStringLiteral("%1 < %2").arg(time->width()).arg(time->sizeHint().width())));
    const QRect timeInWindow(time->mapTo(w.get(), QPoint(0, 0)), time->size());
    QVERIFY(w->rect().contains(timeInWindow));
    QVERIFY(timeInWindow.bottom() < memo->mapTo(w.get(), QPoint(0, 0)).y());
    QVERIFY(memo->height() < memoHeight);
    QVERIFY(memo->height() >= 3 * memo->fontMetrics().lineSpacing());

    // Off again: the memo takes the room back.
    reserve->click();
    Settle();
    QVERIFY(!time->isVisible());
    QCOMPARE(memo->height(), memoHeight);
    QCOMPARE(w->size(), size);
}

void LayoutTest::listWindowCaptionsFit()
{
    AppFolder folder;
    TUserListForm window(QFileInfo(folder.Exe()).absolutePath() + QLatin1Char('/'));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Settle();
    QVERIFY(window.width() >= 183);
    QStringList clipped = ClippedCaptions(&window);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));

    // At its narrowest the bar still holds Cancel and Ok side by side.
    window.resize(1, 1);
    Settle();
    clipped = ClippedCaptions(&window);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("CancelBT"));
    auto* ok = window.findChild<QPushButton*>(QStringLiteral("OkBt"));
    QVERIFY(cancel && ok);
    QVERIFY(cancel->x() >= 0);
    QVERIFY(cancel->geometry().right() < ok->x());
    QVERIFY(ok->geometry().right() < window.width());
}

void LayoutTest::sidePanelNeverWidensTheMainWindow_data()
{
    QTest::addColumn<QString>("storedWidth");
    QTest::addColumn<bool>("drag");
    // The panel's width once the window is 500 pixels wider: 0 unchanged
    // (a drag chooses the width it shows), -1 wider (as wide as the memo
    // leaves), else that width.
    QTest::addColumn<int>("widened");
    QTest::newRow("dragged past the window's edge") << QString() << true << 0;
    QTest::newRow("stored wider than the window") << QStringLiteral("390") << false << 390;
    QTest::newRow("stored wider than any screen") << QStringLiteral("100000") << false << -1;
    QTest::newRow("stored too wide, then dragged") << QStringLiteral("390") << true << 0;
}

void LayoutTest::sidePanelNeverWidensTheMainWindow()
{
    QFETCH(QString, storedWidth);
    QFETCH(bool, drag);
    QFETCH(int, widened);
    AppFolder folder;
    if (!storedWidth.isEmpty())
        WriteIniValue(folder.Settings(), "info", "listwidth", storedWidth.toStdString());
    auto w = OpenMainWindow(folder);
    auto* panel = w->findChild<TSlidePanel*>(QStringLiteral("NumListSP"));
    auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("SMemo"));
    QVERIFY(panel && memo);
    QVERIFY(panel->isVisible());  // the sample's first entry is a group
    const int windowWidth = w->width();
    QCOMPARE(windowWidth, 400);  // the design width: the panel did not widen it
    const int panelBefore = panel->width();

    if (drag) {
        // The handle dragged to the left in steps, on past the window's
        // left edge, as a hand does (the handle moves along with the panel's
        // edge, so the points are the window's).
        QWidget* handle = panel->Handle();
        const QPoint grab = handle->mapTo(w.get(), QPoint(3, handle->height() / 2));
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFrom(w.get(), grab));
        for (int x = grab.x(); x > -40; x -= 15)
            QTest::mouseMove(handle, handle->mapFrom(w.get(), QPoint(x, grab.y())));
        QTest::mouseRelease(handle, Qt::LeftButton, {},
                            handle->mapFrom(w.get(), QPoint(-40, grab.y())));
        Settle();
        QVERIFY(panel->width() >= panelBefore);
        if (storedWidth.isEmpty())
            QVERIFY(panel->width() > panelBefore);  // the drag did widen the list
    }

    const auto memoAndPanelFit = [&] {
        QVERIFY2(memo->viewport()->width() >= MemoMinimumText(memo),
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(memo->viewport()->width())
                                .arg(MemoMinimumText(memo))));
        QVERIFY(panel->geometry().right() < w->width());
        QVERIFY(memo->geometry().right() < panel->x());
    };
    QCOMPARE(w->width(), windowWidth);
    memoAndPanelFit();

    // A wider window gives a stored width that did not fit its room back.
    const int panelNarrow = panel->width();
    w->resize(windowWidth + 500, w->height());
    Settle();
    QCOMPARE(w->width(), windowWidth + 500);
    memoAndPanelFit();
    if (widened > 0)
        QCOMPARE(panel->width(), widened);
    else if (widened < 0)
        QVERIFY(panel->width() > panelNarrow);
    else
        QCOMPARE(panel->width(), panelNarrow);

    // The width kept for the next start is the one shown.
    const int shown = panel->width();
    w.reset();
    QCOMPARE(ReadIniValue(folder.Settings(), "info", "listwidth", ""), std::to_string(shown));
}

void LayoutTest::qtOwnTextsAreKorean()
{
    QMessageBox before(QMessageBox::NoIcon, QString(), QStringLiteral("text"), QMessageBox::Ok);
    QCOMPARE(before.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));

    QVERIFY(ui::InstallQtTranslation());
    auto* translator = qApp->findChild<QTranslator*>();
    QVERIFY(translator);
    const auto uninstall = qScopeGuard([translator] {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    });

    // The program's own message box.
    QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("text"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), U("확인"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), U("취소"));
    // The file picker of the entry dialog, as Qt draws it without a desktop's own.
    QFileDialog picker(nullptr, QString(), QDir::tempPath());
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setFileMode(QFileDialog::ExistingFile);
    auto* buttons = picker.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QVERIFY2(buttons->button(QDialogButtonBox::Open)->text().contains(U("열기")),
             qPrintable(buttons->button(QDialogButtonBox::Open)->text()));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), U("취소"));
}

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
