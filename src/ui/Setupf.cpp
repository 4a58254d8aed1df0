/*
 * Edits the account settings, a working copy of the main recipient list and the send statistics,
 * and opens the service pages. The constructor builds four tabs and binds the list view to
 * working_, which ReloadMainList fills from core_.MainList. List edits touch only working_ until
 * OK. OK first saves and verifies the account values, then commits the list through
 * core_.CommitMainList; Cancel or closing the window drops the copy. The entry dialog, list window
 * and prompt are shared by reference. Whenever entries are replaced, deleted or moved,
 * notifier_.listChanged is emitted so an entry dialog editing by position closes.
 */
#include "ui/Setupf.h"

#include "app/appcore.h"
#include "build_settings.h"
#include "core/logging.h"
#include "core/myutill.h"
#include "recipients/contactimport.h"
#include "recipients/displaytext.h"
#include "recipients/grouplist.h"
#include "recipients/listfiles.h"
#include "ui/InputBX.h"
#include "ui/ULform.h"
#include "ui/contactsui.h"
#include "ui/draglist.h"
#include "ui/servicepages.h"
#include "ui/uikit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cstring>

namespace kemsa {
namespace {

// Settings section holding the three send statistics that SclrBtClick resets.
constexpr char kStatsSection[] = "INFO";

// Creates a button owned by parent and gives it an object name, as every widget built in this file
// gets.
QPushButton* NewButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Enter in an edit must not press some button: the keys of the main list
    // page are handled explicitly, everything else leaves Enter alone.
    button->setAutoDefault(false);
    return button;
}

QLabel* NewLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLineEdit* NewEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    ui::RestrictToCp949(edit);
    return edit;
}

// The About text: what the program is, what it costs, and the command line.
QString AboutText()
{
    // The address comes from the build settings, so the length of this line depends on the build;
    // BuildAboutPage measures it instead of assuming a width.
    const QString web = QString::fromLatin1(build::kWebAddress);
    const QStringList lines = {
        ui::Ko("kemsa는  PC상에서 헨드폰으로 문자메"),
        ui::Ko("세지를 보낼수 있는 프로그램입니다."),
        ui::Ko("서비스에 사용자로 가입하시면 이 프로"),
        ui::Ko("그램과 서비스 웹사이트(") + web + ui::Ko(")"),
        ui::Ko("에서 문자메세지를 보내실 수 있습니다."),
        ui::Ko("가입비용과 월사용료는 없고 메세지발"),
        ui::Ko("송건당비용이 전화비 영수증에 합산"),
        ui::Ko("청구 됩니다."),
        QStringLiteral("==============="),
        ui::Ko("명령프롬프트에서 바로 전송하실수도 "),
        ui::Ko("있습니다."),
        ui::Ko("예> kemsa s id pw 111 888 안녕 "),
        QStringLiteral(" 200501011230 0102221111"),
        ui::Ko("설명> 사용자 아이디:id 암호:pw 로 "),
        ui::Ko("\"안녕\"이란 문자를 010222111로 전송"),
        ui::Ko("더 자세한 설명은 명령프롬프트에서"),
        ui::Ko("kemsa v  엔터 를 입력해 보세요!"),
    };
    // Joined with '\n' because BuildAboutPage splits on the same character to find the widest
    // line.
    return lines.join(QLatin1Char('\n'));
}

// Overwrites a buffer that held a password before it goes out of scope.
void Wipe(char* buffer, size_t size)
{
    // The writes go through a volatile pointer so they are not dropped as dead stores just before
    // the buffer leaves scope.
    volatile char* p = buffer;
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

}  // namespace

// Build must run first: every widget pointer used below, GList among them, is created there.
// working_ starts empty with the application directory and is filled by ReloadMainList.
TSSetup::TSSetup(AppCore& core, TUserADF& entryDialog, TUserListForm& listWindow, TInpf& prompt,
                 QWidget* parent)
    : QDialog(parent), core_(core), entryDialog_(entryDialog), listWindow_(listWindow),
      prompt_(prompt), working_(core.AppDir)
{
    Build();
    // The view shows the working copy, never core_.MainList, so nothing reaches the stored list
    // before OK.
    GList->setModel(&working_);
    // A group's list window saved or changed its members: the group's line
    // shows the new count.
    connect(&listWindow_, &TUserListForm::mainLineChanged, this, &TSSetup::RefreshMainLine);
    // A saved group file goes straight to the model, which updates whatever lines show that file.
    connect(&listWindow_, &TUserListForm::groupFileSaved, &working_,
            &MainListModel::GroupFileChanged);
    // The label counts the lines, whatever changed them.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&working_, signal, this, &TSSetup::UpdateMainListLabel);
    // A reset, whatever causes it, also recounts, so the label stays right after a wholesale copy.
    connect(&working_, &QAbstractItemModel::modelReset, this, &TSSetup::UpdateMainListLabel);

    ShowAccountValues();
    ReloadMainList();
    infoPage->setCurrentWidget(TabSheet1);
}

TSSetup::~TSSetup()
{
    // A drag still under way at destruction would leave the application-wide override cursor set.
    EndDragCursor();
}

void TSSetup::Build()
{
    setObjectName(QStringLiteral("SSetup"));
    setWindowTitle(QStringLiteral("Setup"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Modeless: the main window stays usable, and showEvent and hideEvent do the refreshing and
    // cleanup that an exec loop would otherwise frame.
    setModal(false);

    infoPage = new QTabWidget(this);
    infoPage->setObjectName(QStringLiteral("infoPage"));
    // Every tab shows its whole caption: no scroll arrows, no eliding. The
    // tab bar then asks for its full width and the dialog is at least that
    // wide.
    infoPage->setUsesScrollButtons(false);
    infoPage->setElideMode(Qt::ElideNone);
    TabSheet1 = BuildPersonalPage();
    TabSheet2 = BuildRecipientsPage();
    TabSheet3 = BuildRecordPage();
    Infotab = BuildAboutPage();
    infoPage->addTab(TabSheet1, ui::Ko("개인정보"));
    infoPage->addTab(TabSheet2, ui::Ko("수신자"));
    infoPage->addTab(TabSheet3, ui::Ko("기록보기"));
    infoPage->addTab(Infotab, QStringLiteral("About.."));

    BtPanel = new QWidget(this);
    BtPanel->setObjectName(QStringLiteral("BtPanel"));
    CancelBT = NewButton(QStringLiteral("Cancel"), "CancelBT", BtPanel);
    OkBt = NewButton(QStringLiteral("Ok"), "OkBt", BtPanel);
    auto* bar = new QHBoxLayout(BtPanel);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(1);
    bar->addStretch();
    bar->addWidget(CancelBT);
    bar->addWidget(OkBt);
    connect(CancelBT, &QPushButton::clicked, this, &TSSetup::CancelBTClick);
    connect(OkBt, &QPushButton::clicked, this, &TSSetup::OkBtClick);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(infoPage, 1);
    layout->addWidget(BtPanel);
    // The design's client size is 253 x 201 for an 11-pixel font.
    ui::SetLayoutOnDesignFloor(this, layout, QSize(253, 201));
}

// Four label and edit rows fill grid columns 0 and 1. The two account buttons stack in column 2
// across all four rows. The lock group box sits below the grid.
QWidget* TSSetup::BuildPersonalPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));

    Label4 = NewLabel(ui::Ko("아이디"), "Label4", page);
    smsidtext = NewEdit("smsidtext", page);
    // Account names are Latin letters and digits: no input method composing.
    smsidtext->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText |
                                   Qt::ImhNoAutoUppercase);
    Label5 = NewLabel(ui::Ko("암호"), "Label5", page);
    smspwtext = NewEdit("smspwtext", page);
    // The stored password is shown here, masked; SavePersonalInfo compares it with the stored one
    // when it changes.
    smspwtext->setEchoMode(QLineEdit::Password);
    Label10 = NewLabel(ui::Ko("헨드폰"), "Label10", page);
    handpnumtext = NewEdit("handpnumtext", page);
    Label9 = NewLabel(QStringLiteral("email"), "Label9", page);
    EmailEdit = NewEdit("EmailEdit", page);

    GaipBT = NewButton(ui::Ko("신규가입"), "GaipBT", page);
    UserIChangeBT = NewButton(ui::Ko("정보변경"), "UserIChangeBT", page);
    connect(GaipBT, &QPushButton::clicked, this, &TSSetup::GaipBTClick);
    connect(UserIChangeBT, &QPushButton::clicked, this, &TSSetup::UserIChangeBTClick);

    GroupBox2 = new QGroupBox(QStringLiteral("Lock"), page);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    Checkb1 = new QCheckBox(ui::Ko("설정창 출력시 암호확인"), GroupBox2);
    Checkb1->setObjectName(QStringLiteral("Checkb1"));
    CheckB2 = new QCheckBox(ui::Ko("메세지 전송시 암호확인"), GroupBox2);
    CheckB2->setObjectName(QStringLiteral("CheckB2"));
    auto* locks = new QVBoxLayout(GroupBox2);
    locks->setContentsMargins(4, 2, 4, 2);
    locks->addWidget(Checkb1);
    locks->addWidget(CheckB2);

    auto* grid = new QGridLayout;
    grid->addWidget(Label4, 0, 0);
    grid->addWidget(smsidtext, 0, 1);
    grid->addWidget(Label5, 1, 0);
    grid->addWidget(smspwtext, 1, 1);
    grid->addWidget(Label10, 2, 0);
    grid->addWidget(handpnumtext, 2, 1);
    grid->addWidget(Label9, 3, 0);
    grid->addWidget(EmailEdit, 3, 1);
    auto* pageButtons = new QVBoxLayout;
    pageButtons->addWidget(GaipBT);
    pageButtons->addWidget(UserIChangeBT);
    pageButtons->addStretch();
    // Row span 4 keeps both buttons beside the edits instead of adding rows.
    grid->addLayout(pageButtons, 0, 2, 4, 1);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(grid);
    layout->addWidget(GroupBox2);
    layout->addStretch();
    return page;
}

// The list view reports raw mouse presses and releases through Drags(). Reordering is done by
// GListMouseDown and GListMouseUp, not by Qt drag and drop. In-place editing is off because
// entries change only through the entry dialog.
QWidget* TSSetup::BuildRecipientsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));

    MainPanel = new QWidget(page);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    GLabel = NewLabel(QStringLiteral("main list"), "GLabel", MainPanel);
    auto* box = new ui::DragListView(MainPanel);
    box->setObjectName(QStringLiteral("GList"));
    box->setSelectionMode(QAbstractItemView::SingleSelection);
    box->setEditTriggers(QAbstractItemView::NoEditTriggers);
    box->setUniformItemSizes(true);
    connect(box->Drags(), &ui::DragSignals::mouseDown, this, &TSSetup::GListMouseDown);
    connect(box->Drags(), &ui::DragSignals::mouseUp, this, &TSSetup::GListMouseUp);
    GList = box;
    // The clicked index is dropped; GListDblClick reads the current selection instead.
    connect(GList, &QListView::doubleClicked, this, [this]() { GListDblClick(); });
    auto* panel = new QVBoxLayout(MainPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(1);
    panel->addWidget(GLabel);
    panel->addWidget(GList, 1);

    adduserBT = NewButton(ui::Ko("추가"), "adduserBT", page);
    EditUserBT = NewButton(ui::Ko("수정"), "EditUserBT", page);
    DeleteUserBT = NewButton(ui::Ko("삭제"), "DeleteUserBT", page);
    connect(adduserBT, &QPushButton::clicked, this, &TSSetup::adduserBTClick);
    connect(EditUserBT, &QPushButton::clicked, this, &TSSetup::EditUserBTClick);
    connect(DeleteUserBT, &QPushButton::clicked, this, &TSSetup::DeleteUserBTClick);
    // The list keys act only while the list or one of its buttons has the
    // focus; the other pages keep their keys.
    for (QWidget* w : {static_cast<QWidget*>(GList), static_cast<QWidget*>(adduserBT),
                       static_cast<QWidget*>(EditUserBT), static_cast<QWidget*>(DeleteUserBT)})
        w->installEventFilter(this);

    ImportBT = NewButton(ui::Ko("가져오기"), "ImportBT", page);
    ExportBT = NewButton(ui::Ko("내보내기"), "ExportBT", page);
    connect(ImportBT, &QPushButton::clicked, this, &TSSetup::ImportBTClick);
    auto* exportMenu = new QMenu(ExportBT);
    exportMenu->setObjectName(QStringLiteral("ExportMenu"));
    QAction* exportMain = exportMenu->addAction(ui::Ko("주소록의 개인"));
    exportMain->setObjectName(QStringLiteral("ExportMainListAction"));
    QAction* exportGroup = exportMenu->addAction(ui::Ko("선택한 그룹의 구성원"));
    exportGroup->setObjectName(QStringLiteral("ExportGroupAction"));
    connect(exportMain, &QAction::triggered, this, &TSSetup::ExportMainList);
    connect(exportGroup, &QAction::triggered, this, &TSSetup::ExportSelectedGroup);
    // The group choice only when a group is selected.
    connect(exportMenu, &QMenu::aboutToShow, this, [this, exportGroup] {
        // SelectedLine gives a view row from 0, while the model's positions start at 1 (see the
        // loop in ImportBTClick). With no selection the row is -1 and Get receives 0; a null
        // result keeps the group choice disabled.
        const RecipientRecord* entry = working_.Get(SelectedLine() + 1);
        exportGroup->setEnabled(entry && entry->att == kKindGroup);
    });
    ExportBT->setMenu(exportMenu);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(1);
    buttons->addWidget(adduserBT);
    buttons->addWidget(EditUserBT);
    buttons->addWidget(DeleteUserBT);
    auto* files = new QHBoxLayout;
    files->setSpacing(1);
    files->addWidget(ImportBT);
    files->addWidget(ExportBT);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(MainPanel, 1);
    layout->addLayout(buttons);
    layout->addLayout(files);
    return page;
}

// The three value labels stay empty here; ShowAccountValues fills them. HistoryBT is forwarded as
// the historyRequested signal and does no work of its own.
QWidget* TSSetup::BuildRecordPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet3"));

    GroupBox1 = new QGroupBox(ui::Ko("기록"), page);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label7 = NewLabel(ui::Ko("전송시간:"), "Label7", GroupBox1);
    LastSendLabel = NewLabel(QString(), "LastSendLabel", GroupBox1);
    Label1 = NewLabel(ui::Ko("전송횟수"), "Label1", GroupBox1);
    SendClabel = NewLabel(QString(), "SendClabel", GroupBox1);
    Label3 = NewLabel(ui::Ko("전송건수"), "Label3", GroupBox1);
    SendGunLabel = NewLabel(QString(), "SendGunLabel", GroupBox1);
    SclrBt = NewButton(ui::Ko("초기화"), "SclrBt", GroupBox1);
    connect(SclrBt, &QPushButton::clicked, this, &TSSetup::SclrBtClick);
    auto* grid = new QGridLayout(GroupBox1);
    grid->addWidget(Label7, 0, 0);
    grid->addWidget(LastSendLabel, 0, 1, 1, 2);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(SendClabel, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(SendGunLabel, 2, 1);
    grid->addWidget(SclrBt, 2, 2);
    grid->setColumnStretch(1, 1);

    SmsResultBt = NewButton(ui::Ko("전송결과보기"), "SmsResultBt", page);
    YoGumBT = NewButton(ui::Ko("이용요금보기"), "YoGumBT", page);
    connect(SmsResultBt, &QPushButton::clicked, this, &TSSetup::SmsResultBtClick);
    connect(YoGumBT, &QPushButton::clicked, this, &TSSetup::YoGumBTClick);
    HistoryBT = NewButton(ui::Ko("보낸 문자"), "HistoryBT", page);
    connect(HistoryBT, &QPushButton::clicked, this, &TSSetup::historyRequested);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SmsResultBt);
    buttons->addWidget(YoGumBT);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(GroupBox1);
    layout->addWidget(HistoryBT);
    layout->addLayout(buttons);
    layout->addStretch();
    return page;
}

// No wrapping keeps the hand-made line breaks. The scroll bar is always present, so its width can
// be counted once in the minimum width.
QWidget* TSSetup::BuildAboutPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Infotab"));

    infomemo = new QPlainTextEdit(page);
    infomemo->setObjectName(QStringLiteral("infomemo"));
    infomemo->setReadOnly(true);
    infomemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    infomemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QString about = AboutText();
    infomemo->setPlainText(about);
    // Its lines are broken by hand: the memo is wide enough for the longest,
    // so none runs out of sight (the service's address makes one of them as
    // long as the build says).
    int longest = 0;
    for (const QString& line : about.split(QLatin1Char('\n')))
        longest = std::max(longest, infomemo->fontMetrics().horizontalAdvance(line));
    // The width is the widest line, plus the frame and the document margin on both sides, plus the
    // scroll bar. For example, a 200-pixel line with a 1-pixel frame, a 4-pixel margin and a
    // 17-pixel bar gives 200 + 2 * (1 + 4) + 17 = 227.
    infomemo->setMinimumWidth(
        longest + 2 * (infomemo->frameWidth() + qCeil(infomemo->document()->documentMargin())) +
        infomemo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, infomemo));

    qnabt = NewButton(ui::Ko("kemsa 게시판으로"), "qnabt", page);
    mailSentbt = NewButton(ui::Ko("운영자에게 메일"), "mailSentbt", page);
    connect(qnabt, &QPushButton::clicked, this, &TSSetup::qnabtClick);
    connect(mailSentbt, &QPushButton::clicked, this, &TSSetup::mailSentbtClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(qnabt);
    buttons->addWidget(mailSentbt);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(infomemo, 1);
    layout->addLayout(buttons);
    return page;
}

// ---------------------------------------------------------------------------
// Showing

void TSSetup::OpenDialog()
{
    // Shown already: the edits under way stay.
    if (!isVisible())
        ReloadMainList();
    // raise and activateWindow bring forward a dialog that is already open behind the main window.
    show();
    raise();
    activateWindow();
}

void TSSetup::ShowRecipientsPage()
{
    infoPage->setCurrentWidget(TabSheet2);
}

// A hidden dialog keeps its current tab; only a visible one switches.
void TSSetup::ShowRecipientsPageIfShown()
{
    if (isVisible())
        ShowRecipientsPage();
}

void TSSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window restored from the task bar keeps what the user typed; a
    // dialog opened anew shows the stored values.
    if (event->spontaneous())
        return;
    ShowAccountValues();
    // Centred once, on the first non-spontaneous show; later openings keep wherever the user moved
    // it.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}

void TSSetup::hideEvent(QHideEvent* event)
{
    // While hidden, the release that would end a drag may never reach the list, so the cursor and
    // the drag origin are reset here.
    EndDragCursor();
    dragStart_ = -1;
    // Closed (by OK, Cancel or the window's close button): the copy's edits
    // are over. An entry dialog still open on it would add to a copy nobody
    // commits.
    if (!event->spontaneous() && entryDialog_.Owner() == this)
        entryDialog_.close();
    QDialog::hideEvent(event);
}

// Copies core_'s stored values into the widgets and overwrites anything typed. This is why a
// spontaneous show skips it. It is also called after the statistics are cleared.
void TSSetup::ShowAccountValues()
{
    smsidtext->setText(ui::Text(core_.UserId));
    smspwtext->setText(ui::Text(core_.UserPassword));
    EmailEdit->setText(ui::Text(core_.UserEmail));
    handpnumtext->setText(ui::Text(core_.UserPhone));
    Checkb1->setChecked(core_.LockSetup);
    CheckB2->setChecked(core_.LockSend);
    LastSendLabel->setText(ui::Text(core_.LastSendTime));
    SendClabel->setText(QString::number(core_.SendCount));
    SendGunLabel->setText(QString::number(core_.RecipientCount));
}

// ---------------------------------------------------------------------------
// The main list and its view

void TSSetup::ReloadMainList()
{
    // Replaces the working copy and drops every uncommitted edit. OpenDialog calls it only when
    // the dialog is hidden, so edits in an open dialog survive.
    working_.CopyFrom(core_.MainList);
    // Entries were replaced: an entry dialog editing one of them closes.
    emit notifier_.listChanged();
    UpdateMainListLabel();
}

void TSSetup::UpdateMainListLabel()
{
    // For example, 12 entries give "main list (12)".
    GLabel->setText(QStringLiteral("main list (") + QString::number(working_.Count()) +
                    QLatin1Char(')'));
}

// k is the model position of the line the list window changed.
void TSSetup::RefreshMainLine(int k)
{
    working_.EntryChanged(k);
    UpdateMainListLabel();
}

void TSSetup::SelectLastMainLine()
{
    // Count() - 1 is the view row of the last entry; on an empty list it is -1, and SelectLine
    // then clears the selection.
    SelectLine(working_.Count() - 1);
    UpdateMainListLabel();
}

// The label and the listChanged signal follow only a deletion the model accepted; a refused
// position changes nothing and returns false.
bool TSSetup::DeleteMainEntry(int k)
{
    if (!working_.Delete(k))
        return false;
    UpdateMainListLabel();
    emit notifier_.listChanged();
    return true;
}

// k is a model position from 1. A group opens in the list window, a person in the entry dialog,
// and any other kind does nothing.
void TSSetup::OpenMainEntry(int k)
{
    RecipientRecord* entry = working_.Get(k);
    if (!entry)
        return;
    if (entry->att == kKindGroup)
        listWindow_.OpenGroup(k, entry, true);
    else if (entry->att == kKindPerson)
        entryDialog_.OpenEntry(this, k, false, entry);
}

// A current index can outlive a cleared selection, so the row counts only if it is also selected;
// otherwise the result is -1.
int TSSetup::SelectedLine() const
{
    const QModelIndex current = GList->currentIndex();
    return current.isValid() && GList->selectionModel()->isSelected(current) ? current.row() : -1;
}

// An out-of-range line clears both the selection and the current index, so SelectedLine afterwards
// returns -1.
void TSSetup::SelectLine(int line)
{
    if (line >= 0 && line < working_.Count()) {
        GList->setCurrentIndex(working_.index(line));
    } else {
        GList->clearSelection();
        GList->setCurrentIndex(QModelIndex());
    }
}

void TSSetup::adduserBTClick()
{
    // A new entry: no record and position 0, with this dialog as the entry dialog's owner.
    entryDialog_.OpenEntry(this, 0, true, nullptr);
}

void TSSetup::EditUserBTClick()
{
    const int line = SelectedLine();
    if (line < 0)
        return;
    // View row plus one gives the model position.
    RecipientRecord* entry = working_.Get(line + 1);
    if (!entry)
        return;
    // A group's name and file are edited here; its members through
    // Alt+Enter or a double-click.
    if (entry->att == kKindGroup)
        entryDialog_.OpenEntry(this, line + 1, false, entry);
    else
        OpenMainEntry(line + 1);
}

void TSSetup::GListDblClick()
{
    const int line = SelectedLine();
    if (line >= 0)
        OpenMainEntry(line + 1);
}

// For example, with five lines, deleting row 2 leaves the former row 3 at row 2 and selects it.
// Deleting row 4 leaves four lines, so SelectLine(4) is out of range and clears the selection.
void TSSetup::DeleteUserBTClick()
{
    const int line = SelectedLine();
    if (line < 0)
        return;
    DeleteMainEntry(line + 1);
    // The entry that moved up takes the selection; after the last line
    // nothing stays selected.
    SelectLine(line);
}

// Reads a picked contact file, lets the preview dialog choose the rows and a target, then adds the
// chosen records to the main list, a new group file, or an existing group. Returning early at any
// step leaves working_ unchanged.
void TSSetup::ImportBTClick()
{
    QString fileName;
    const std::optional<ContactFile> contacts = ui::PickAndReadContacts(this, fileName);
    if (!contacts)
        return;

    // The groups of the list, by their entries: the preview names them and
    // reads their numbers to tell duplicates.
    std::vector<const RecipientRecord*> groups;
    ContactImportDialog::Options options;
    options.fileName = QFileInfo(fileName).fileName();
    options.format = contacts->format;
    options.newGroupName = QFileInfo(fileName).completeBaseName();
    for (int k = 1; k <= working_.Count(); ++k) {
        const RecipientRecord* entry = working_.Get(k);
        if (entry->att != kKindGroup)
            continue;
        groups.push_back(entry);
        options.groups << ui::Text(entry->Name()) + QStringLiteral(" (") +
                              QFileInfo(ui::Text(entry->Info())).fileName() + QLatin1Char(')');
    }
    // Lets the preview look up the numbers already present in the chosen target. It captures
    // groups by reference, which holds because the preview runs modally inside this function. A
    // target or group index it does not know gives an empty list.
    options.knownNumbers = [this, &groups](ContactImportDialog::Target target, int group) {
        if (target == ContactImportDialog::Target::MainList)
            return PersonNumbers(working_.List());
        if (target != ContactImportDialog::Target::Group || group < 0 ||
            static_cast<size_t>(group) >= groups.size())
            return std::vector<std::string>{};
        GroupList fresh(core_.AppDir);
        // Goes through GroupMembers, so a group open in the list window is checked against its
        // unsaved members.
        return PersonNumbers(GroupMembers(*groups[static_cast<size_t>(group)], fresh).Members());
    };

    ContactImportDialog preview(contacts->rows, std::move(options), this);
    if (preview.exec() != QDialog::Accepted)
        return;
    const std::vector<RecipientRecord>& records = preview.Records();
    // The list may have changed while the preview was open only through
    // this dialog, which the preview blocks: the group entries still stand.
    switch (preview.ChosenTarget()) {
    case ContactImportDialog::Target::MainList: {
        for (const RecipientRecord& r : records) {
            RecipientRecord person = r;
            person.chk = 0;  // the main list keeps no marks
            working_.Add(person);
        }
        SelectLastMainLine();
        break;
    }
    case ContactImportDialog::Target::NewGroup: {
        // The group's file name is derived from the application directory and the typed name. The
        // entry's name is cut to kNameMax bytes.
        const QString file = NewGroupFileName(core_.AppDir, preview.NewGroupName());
        const RecipientRecord group =
            RecipientRecord::Make(ui::BytesCut(preview.NewGroupName(), RecipientRecord::kNameMax),
                                  kKindGroup, ui::Bytes(file));
        GroupList members(core_.AppDir);
        // The member list is opened on the new group before the records are written. If the write
        // fails, the entry is never added, so no line points at a file that was not written.
        members.OpenGroup(0, group);
        QString error;
        if (!AddToGroup(members, records, error)) {
            ui::Beep();
            ui::ShowMessage(this, ui::Ko("그룹 파일을 쓰지 못했습니다.\r") + error);
            return;
        }
        working_.Add(group);
        SelectLastMainLine();
        break;
    }
    case ContactImportDialog::Target::Group: {
        // A negative choice becomes a huge size_t and fails the bound check below.
        const size_t index = static_cast<size_t>(preview.ChosenGroup());
        if (index >= groups.size())
            return;
        const RecipientRecord& group = *groups[index];
        // A group its window shows takes the members there: the window's
        // own unsaved changes are kept and saved with them.
        GroupList fresh(core_.AppDir);
        GroupList& members = GroupMembers(group, fresh);
        QString error;
        const bool written = AddToGroup(members, records, error);
        // When the window's own list took the members, its view is redrawn, even after a failed
        // write, since the members were added in memory.
        if (&members != &fresh)
            listWindow_.ShowMembers();
        if (!written) {
            ui::Beep();
            ui::ShowMessage(this, ui::Ko("그룹 파일을 쓰지 못했습니다.\r") + error);
            return;
        }
        // Listeners outside the dialog and the model's lines for this file both learn of the
        // write.
        emit groupFileWritten(members.CurrentFile());
        working_.GroupFileChanged(members.CurrentFile());
        break;
    }
    }
}

// Resolves the group's stored path against the application directory and compares absolute paths
// with the file the list window shows. If the window is visible on the same file, its list is
// returned, so both readers and writers share its unsaved state. Otherwise the group is opened
// into fresh, which the caller owns and must keep alive as long as it uses the returned reference.
GroupList& TSSetup::GroupMembers(const RecipientRecord& group, GroupList& fresh)
{
    const auto same = [](const QString& a, const QString& b) {
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    };
    if (listWindow_.isVisible() &&
        same(listWindow_.List().CurrentFile(), StoredPathToFile(group.Info(), core_.AppDir)))
        return listWindow_.List();
    fresh.OpenGroup(0, group);
    return fresh;
}

void TSSetup::ExportMainList()
{
    // The whole working copy is exported, including edits not yet committed by OK.
    ui::PickAndExportContacts(this, ExportContactsOf(working_.List()),
                              QStringLiteral("kemsa-contacts.csv"));
}

void TSSetup::ExportSelectedGroup()
{
    // Checked again here because the selection can change between the menu opening and the action
    // firing.
    const RecipientRecord* entry = working_.Get(SelectedLine() + 1);
    if (!entry || entry->att != kKindGroup)
        return;
    GroupList fresh(core_.AppDir);
    const GroupList& members = GroupMembers(*entry, fresh);
    ui::PickAndExportContacts(this, ExportContactsOf(members.Members()),
                              QFileInfo(members.CurrentFile()).completeBaseName() +
                                  QStringLiteral(".csv"));
}

// Only the four widgets registered on the recipients page reach this filter. A key that
// MainListKey handles is consumed; anything else takes the normal route.
bool TSSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && MainListKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TSSetup::MainListKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Insert:
        adduserBTClick();
        return true;
    case Qt::Key_Delete:
        DeleteUserBTClick();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The keypad bit is cleared so Alt plus keypad Enter counts as Alt+Enter. Any other
        // modifier mix, or none, edits the entry.
        const Qt::KeyboardModifiers shifts = event->modifiers() & ~Qt::KeypadModifier;
        if (shifts == Qt::AltModifier)
            GListDblClick();
        else
            EditUserBTClick();
        return true;
    }
    default:
        return false;
    }
}

// Records the selected line at the press as the drag origin.
void TSSetup::GListMouseDown()
{
    const int line = SelectedLine();
    // A press beside the lines starts no drag (and forgets an earlier one).
    dragStart_ = line;
    // dragCursor_ keeps the override cursor pushed at most once, so the single restore in
    // EndDragCursor balances it.
    if (line >= 0 && !dragCursor_) {
        QApplication::setOverrideCursor(Qt::DragMoveCursor);
        dragCursor_ = true;
    }
}

void TSSetup::GListMouseUp()
{
    EndDragCursor();
    const int from = dragStart_;
    dragStart_ = -1;
    const int to = SelectedLine();
    // A release on no line, the same line, or after the list shrank below the origin moves
    // nothing. For example, a press on row 1 and a release on row 3 call Move(2, 4) and then
    // select row 3.
    if (from < 0 || to < 0 || from == to || from >= working_.Count())
        return;
    if (!working_.Move(from + 1, to + 1))
        return;
    SelectLine(to);
    // Positions changed: an entry dialog editing by position closes.
    emit notifier_.listChanged();
}

void TSSetup::EndDragCursor()
{
    if (dragCursor_) {
        QApplication::restoreOverrideCursor();
        dragCursor_ = false;
    }
}

// ---------------------------------------------------------------------------
// Account, OK and Cancel

bool TSSetup::AskOldPassword(const std::string& oldPassword)
{
    // The prompt writes its answer into this zeroed buffer. The guard wipes it on every way out,
    // the early returns of the comparison included.
    char buffer[TInpf::kBufferSize] = {};
    const auto wipe = qScopeGuard([&buffer, this]() {
        Wipe(buffer, sizeof buffer);
        // The answer must not stay in the prompt's edit until its next use.
        prompt_.ClearAnswer();
    });
    prompt_.PreparePrompt(true, ui::Ko("예전 암호를 입력하세요!"), buffer);
    prompt_.exec();
    // Forced termination keeps strlen inside the buffer even if the prompt filled every byte.
    buffer[TInpf::kBufferSize - 1] = '\0';
    const size_t length = std::strlen(buffer);
    // Exact bytes, no trimming: "abc " does not match "abc".
    return length == oldPassword.size() && std::memcmp(buffer, oldPassword.data(), length) == 0;
}

// Rejects an ID under 3 bytes after trimming. It asks for the old password when one is readable
// here and is being changed, writes every value, and then reads them back. It returns true only if
// the file holds what was typed. Any exception is logged and counts as failure.
bool TSSetup::SavePersonalInfo()
{
    try {
        const std::string userId = ui::Bytes(smsidtext->text());
        if (TrimBytes(userId).size() < 3) {
            ui::Beep();
            ui::ShowMessage(this, ui::Ko("ID 가 입력되지 않았습니다!"));
            return false;
        }

        const std::string newPassword = ui::Bytes(smspwtext->text());
        // The stored password can be read only on the computer that stored
        // it; elsewhere the account was not loaded and what the machine key
        // gives is noise that no answer could match, which would lock the
        // user out of setting up the account on a new computer.
        const bool storedHere = TrimBytes(core_.ReadStoredValue("cn")) == core_.MachineName;
        const std::string oldPassword =
            storedHere ? TrimBytes(core_.ReadMachineValue("pw")) : std::string();
        // Old passwords under 2 bytes are never asked for. For example, a stored "abcd" with
        // "abcd" typed asks nothing; "abce" typed opens the prompt.
        if (oldPassword.size() >= 2 && newPassword != oldPassword && !AskOldPassword(oldPassword)) {
            ui::Beep();
            ui::Beep();
            ui::ShowMessage(this, ui::Ko("암호가 일치하지 않습니다"));
            return false;
        }

        core_.WriteStoredValue("id", userId);
        core_.WriteMachineValue("pw", newPassword);
        core_.WriteStoredValue("em", ui::Bytes(EmailEdit->text()));
        core_.WriteStoredValue("hp", ui::Bytes(handpnumtext->text()));
        core_.WriteStoredValue("chk1", Checkb1->isChecked() ? "true" : "false");
        // Without a password every send must ask for one.
        if (!CheckB2->isChecked() && TrimBytes(newPassword).empty())
            CheckB2->setChecked(true);
        core_.WriteStoredValue("chk2", CheckB2->isChecked() ? "true" : "false");
        // Recording this machine's name makes storedHere true on the next save from this computer.
        core_.WriteStoredValue("cn", core_.MachineName);
        // The writes say nothing of their outcome: what counts is what the
        // file now holds. A settings file that could not be written (a full
        // disk, a file locked by another program) must not look saved, or
        // the user leaves believing the account is set up.
        const auto holds = [](const std::string& stored, const std::string& typed) {
            return TrimBytes(stored) == TrimBytes(typed);
        };
        // Values are compared after trimming on both sides, so padding added by the storage does
        // not count as a failed write.
        if (!holds(core_.ReadStoredValue("id"), userId) ||
            !holds(core_.ReadMachineValue("pw"), newPassword) ||
            !holds(core_.ReadStoredValue("em"), ui::Bytes(EmailEdit->text())) ||
            !holds(core_.ReadStoredValue("hp"), ui::Bytes(handpnumtext->text())) ||
            !holds(core_.ReadStoredValue("cn"), core_.MachineName)) {
            qCWarning(lcUi, "the account settings did not reach %s",
                      qPrintable(LogPath(core_.SettingsPath)));
            ui::Beep();
            ui::ShowMessage(this, ui::Ko("설정을 저장하지 못했습니다: ") +
                                      QDir::toNativeSeparators(core_.SettingsPath));
            return false;
        }
        return true;
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "storing the account settings failed", core_.SettingsPath);
        return false;
    }
}

void TSSetup::OkBtClick()
{
    if (!SavePersonalInfo())
        return;
    // Reloads core_ from the settings just written before the list is committed, so the account
    // values in memory match the file.
    core_.LoadSettings();
    if (!core_.CommitMainList(working_)) {
        // The dialog stays open so the list edits are not hidden away unsaved.
        ui::ShowMessage(this, ui::Ko("목록을 저장하지 못했습니다: ") +
                                  QDir::toNativeSeparators(core_.ListIndexPath));
        return;
    }
    // Closing runs hideEvent, which also closes an entry dialog still editing this copy.
    close();
}

void TSSetup::CancelBTClick()
{
    close();
}

void TSSetup::SclrBtClick()
{
    // Applied at once, in memory and in the settings file; Cancel does not undo it.
    core_.LastSendTime.clear();
    core_.SendCount = 0;
    core_.RecipientCount = 0;
    WriteIniChecked(core_.SettingsPath, kStatsSection, "SENDTIME", "");
    WriteIniChecked(core_.SettingsPath, kStatsSection, "TOTALSEND1", "0");
    WriteIniChecked(core_.SettingsPath, kStatsSection, "TOTALSEND2", "0");
    ShowAccountValues();
}

// ---------------------------------------------------------------------------
// Service and maker pages

ServicePageOutcome TSSetup::RequestPage(int kind, const QString& userIdOrAddress,
                                        const QString& password)
{
    ServicePageOutcome outcome;
    try {
        // outcome is read after the emit returns, so only what a receiver set by then counts; with
        // no receiver, it keeps its default values.
        emit servicePageRequested(kind, userIdOrAddress, password, &outcome);
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "opening a service page failed");
        outcome.result = -1;
    }
    return outcome;
}

void TSSetup::OpenAccountPage(QPushButton* button, int kind)
{
    // The registration needs no account; the other pages belong to one.
    QString userId, password;
    // Registration sends empty credentials. Every other page needs a stored ID and silently does
    // nothing without one.
    if (kind != kRegisterPage) {
        if (core_.UserId.empty())
            return;
        userId = ui::Text(core_.UserId);
        password = ui::Text(core_.UserPassword);
    }
    ServicePageOutcome outcome;
    {
        // The button stays disabled for the whole request; the guard re-enables it however the
        // block is left.
        button->setEnabled(false);
        const auto enable = qScopeGuard([button]() { button->setEnabled(true); });
        outcome = RequestPage(kind, userId, password);
    }
    // An unhandled request or result 1 shows nothing. Otherwise the code beeps: -2 on an account
    // page gives the ID or password message, -3 the connection message, and anything else the
    // receiver's own message.
    if (!outcome.handled || outcome.result == 1)
        return;
    ui::Beep();
    if (outcome.result == -2 && kind != kRegisterPage)
        ui::ShowMessage(this, ui::Ko("ID 또는 암호가 틀립니다 !"));
    else if (outcome.result == -3)
        ui::ShowMessage(this, ui::Ko("인터넷 연결에 문제가 있습니다."));
    else
        ui::ShowMessage(this, outcome.message);
}

// The outcome is ignored; only the button is disabled for the duration of the request.
void TSSetup::OpenMakerPage(QPushButton* button, const QString& address)
{
    button->setEnabled(false);
    const auto enable = qScopeGuard([button]() { button->setEnabled(true); });
    RequestPage(kAddressPage, address, QString());
}

void TSSetup::GaipBTClick()
{
    OpenAccountPage(GaipBT, kRegisterPage);
}

void TSSetup::UserIChangeBTClick()
{
    OpenAccountPage(UserIChangeBT, kMemberPage);
}

void TSSetup::SmsResultBtClick()
{
    OpenAccountPage(SmsResultBt, kResultPage);
}

void TSSetup::YoGumBTClick()
{
    OpenAccountPage(YoGumBT, kChargePage);
}

void TSSetup::qnabtClick()
{
    OpenMakerPage(qnabt, ui::Text(MessageBoardUrl()));
}

void TSSetup::mailSentbtClick()
{
    // The notice is emitted before the mail page is requested.
    emit noticeHtmlRequested(MailPageNoticeHtml());
    OpenMakerPage(mailSentbt, ui::Text(OperatorMailUrl()));
}

}  // namespace kemsa
