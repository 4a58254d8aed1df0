#include "ui/SMSform.h"

#include "core/clock.h"
#include "core/codepage.h"
#include "core/logging.h"
#include "core/myutill.h"
#include "recipients/displaytext.h"
#include "recipients/grouplist.h"
#include "recipients/groupmodel.h"
#include "recipients/mainlistmodel.h"
#include "ui/InputBX.h"
#include "ui/uikit.h"
#include "update/replaceable.h"
#include "update/smartupdate.h"
#include "update/updatecheck.h"
#include "widgets/SlidePan.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace kemsa {
namespace {

using ui::Ko;

constexpr int kNumListDesignWidth = 93;
constexpr int kNumListMinSize = 8;
constexpr int kMemoMinimumSyllables = 10;
constexpr int kLoginCheckFirstTimeoutMs = 1000;
constexpr int kSetupSettleMs = 200;
constexpr int kReserveStepMinutes = 15;

// How the reserved time is shown, in the edit and in the status texts.
const char* const kReserveShownFormat = "yyyy-MM-dd HH:mm";
// How the gateway takes it.
const char* const kReserveSendFormat = "yyyyMMddHHmm";

const char* const kNoAccountText =
    "사용자 정보를 입력하세요\r\r회원등록을 하지않았다면 먼저 신규가입을 하세요";
const char* const kNoRecipientText =
    "수신자 목록이 지정되지 않았습니다.\r\r설정에서 수신자를 등록하세요!";
// Shown, and left in the status bar, when a newer release exists but this
// program's file or folder cannot be replaced by this user.
const char* const kCannotInstallText = "새 버전이 있지만 이 폴더에는 설치할 수 없습니다";
// An installed program is updated by the package manager, never by itself.
const char* const kInstalledNewerText =
    "새 버전이 있습니다 (패키지로 설치된 프로그램은 스스로 바꾸지 않습니다)";
const char* const kLoginFailedText =
    "사용자 정보 또는 암호가 틀리거나 인터넷에 연결할수 없습니다\r"
    "사용자정보를 입력하지 않았다면 설정에서 사용자정보를 먼저 입력하세요";

// The memo. Typed characters CP949 cannot hold are refused by the key
// filter of the window; pasted and dropped text is kept here to what CP949
// holds, with a beep when something had to go.
class MessageMemo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source || !source->hasText() || ToCp949(source->text())) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        const QString text = source->text();
        QString kept;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString character = text.mid(i, length);
            if (ToCp949(character))
                kept += character;
            i += length;
        }
        ui::Beep();
        QMimeData filtered;
        filtered.setText(kept);
        QPlainTextEdit::insertFromMimeData(&filtered);
    }
};

// Whether a key types a character into the memo (what the typing limit
// counts); editing and shortcut keys (arrows, Delete, Ctrl+V, ...) do not.
bool TypesCharacter(const QKeyEvent& key)
{
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers mods = key.modifiers();
    const bool altGr = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier);
    if ((mods & (Qt::ControlModifier | Qt::MetaModifier)) && !altGr)
        return false;
    const char32_t c = text.toUcs4().value(0);
    return QChar::isPrint(c) || c == U'\r' || c == U'\n';
}

// The memo's text as the message: its lines joined by CR LF, as the text of
// a Windows edit control reads.
std::string MemoBytes(const QPlainTextEdit& memo)
{
    const std::string text = ui::Bytes(memo.toPlainText());
    std::string crlf;
    crlf.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

}  // namespace

TSMSFo::TSMSFo(const QString& exePath, std::optional<std::string> machineName, QWidget* parent)
    : QMainWindow(parent)
{
    Build();
    // The non-visual start-up (paths, gateway client, main list and its first
    // entry as target, computer name, settings) is AppCore's.
    core_ = std::make_unique<AppCore>(exePath, std::move(machineName));
    // The window's thread never waits for the network: the exchanges run on
    // a worker while this thread paints, takes typing and sees the close button.
    core_->ExchangesOffThread = true;
    // The history says which sends came from the window. A history that
    // cannot be written never stops a send; the window says so once, with
    // the outcome of the send that found it.
    core_->SendOrigin = "window";
    core_->HistoryFailed = [this](const QString& error) {
        historyNote_ = Ko(" · 보낸 기록을 남기지 못했습니다: ") + error;
    };
    connect(core_.get(), &AppCore::sendTargetChanged, this, &TSMSFo::ShowSendTarget);
    connect(core_.get(), &AppCore::sendTargetFellBack, this, &TSMSFo::SendTargetFellBack);
    SendNumCB->setModel(&core_->MainList);
    checkModel_->SetGroup(core_->GroupListWindow.get());
    try {
        const std::string width =
            TrimBytes(ReadIniValue(core_->SettingsPath, "info", "listwidth", ""));
        // The panel asks for the stored width; it gets less while the
        // window is too narrow for it and the memo's minimum, and the window
        // never grows for it.
        if (!width.empty() && SafeStrToInt(width) > 0)
            NumListSP->SetPanelSize(SafeStrToInt(width));
        FormStorage1.SetIniFile(core_->SettingsPath);
        FormStorage1.SetActive(true);
        // AppCore made the first entry the target as it loaded the list (a
        // group's members included): what is left is to show it.
        ShowSendTarget();
        const QFileInfo exe(core_->ExeDir + core_->ExeName);
        if (exe.exists()) {
            setWindowTitle(BaseCaption() + QStringLiteral(" V[") +
                           exe.lastModified().toLocalTime().toString(QStringLiteral("yyyyMMdd")) +
                           QStringLiteral("]"));
        }
    } catch (...) {
        // A failed start-up step ends the start-up there; the window stays usable.
        LogCaught(lcUi(), QtWarningMsg, "a start-up step of the main window failed");
    }
}

TSMSFo::~TSMSFo()
{
    try {
        WriteIniValue(core_->SettingsPath, "info", "listwidth", std::to_string(NumListSP->width()));
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "keeping the list panel's width failed",
                  core_->SettingsPath);
    }
    // AppCore then frees the group list, the gateway client and the main list.
}

QString TSMSFo::BaseCaption()
{
    return QStringLiteral("rize");
}

void TSMSFo::Build()
{
    setObjectName(QStringLiteral("SMSFo"));
    setWindowTitle(BaseCaption());

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The top strip is laid out by hand: the drop-down takes what the two
    // buttons leave.
    TopPanel = new QWidget(central);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    SendBT = new QPushButton(Ko("전송"), TopPanel);
    SendBT->setObjectName(QStringLiteral("SendBT"));
    SendBT->setToolTip(Ko("문자전송(단축키 F2)"));
    SendNumCB = new QComboBox(TopPanel);
    SendNumCB->setObjectName(QStringLiteral("SendNumCB"));
    SendNumCB->setEditable(true);
    // Typed text is a number to send to, never a new line of the list, and
    // is not completed into an entry's text.
    SendNumCB->setInsertPolicy(QComboBox::NoInsert);
    SendNumCB->setCompleter(nullptr);
    ui::RestrictToCp949(SendNumCB->lineEdit());
    SendNumCB->setEditText(Ko("설정에서 전화번호 등록하세요"));
    SetBt = new QPushButton(Ko("설정"), TopPanel);
    SetBt->setObjectName(QStringLiteral("SetBt"));
    // Beside the send button: off sends at once; on, the send is delivered
    // at the time shown in the strip under the top panel.
    ReserveCB = new QCheckBox(Ko("예약"), TopPanel);
    ReserveCB->setObjectName(QStringLiteral("ReserveCB"));
    ReserveCB->setAccessibleName(Ko("예약 전송"));
    ReserveCB->setToolTip(Ko("정한 시각에 전송"));

    const int rowHeight = std::max(SendBT->sizeHint().height(), SendNumCB->sizeHint().height());
    const int buttonWidth = std::max(56, SendBT->sizeHint().width());
    SendBT->setGeometry(2, 2, buttonWidth, rowHeight);
    ReserveCB->setGeometry(buttonWidth + 4, 2, ReserveCB->sizeHint().width(), rowHeight);
    SendNumCB->setGeometry(ReserveCB->geometry().right() + 3, 2, 100, rowHeight);
    SetBt->setGeometry(0, 2, std::max(48, SetBt->sizeHint().width()), rowHeight);
    TopPanel->setFixedHeight(rowHeight + 4);
    // Never so narrow that the drop-down would slide under a button, or
    // show less than a telephone number.
    const int numbersMinimum =
        SendNumCB->minimumSizeHint().width() +
        SendNumCB->fontMetrics().horizontalAdvance(QStringLiteral("010-1234-5678"));
    TopPanel->setMinimumWidth(SendNumCB->x() + numbersMinimum + 2 + SetBt->width() + 2);
    TopPanel->installEventFilter(this);
    column->addWidget(TopPanel);

    // The reserved time has a strip of its own, shown only while a send is
    // reserved: the top panel has no room for it at the window's design
    // width, and the memo gives up one line's height for it.
    ReservePanel = new QWidget(central);
    ReservePanel->setObjectName(QStringLiteral("ReservePanel"));
    auto* reserveRow = new QHBoxLayout(ReservePanel);
    reserveRow->setContentsMargins(2, 0, 2, 2);
    reserveRow->setSpacing(4);
    auto* reserveLabel = new QLabel(Ko("예약 시각"), ReservePanel);
    reserveLabel->setObjectName(QStringLiteral("ReserveLB"));
    ReserveTimeEdit = new QDateTimeEdit(ReservePanel);
    ReserveTimeEdit->setObjectName(QStringLiteral("ReserveTimeEdit"));
    ReserveTimeEdit->setAccessibleName(Ko("예약 시각"));
    ReserveTimeEdit->setLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    ReserveTimeEdit->setDisplayFormat(QString::fromLatin1(kReserveShownFormat));
    ReserveTimeEdit->setCalendarPopup(true);
    reserveLabel->setBuddy(ReserveTimeEdit);
    reserveRow->addWidget(reserveLabel);
    reserveRow->addWidget(ReserveTimeEdit);
    reserveRow->addStretch(1);
    ReservePanel->hide();
    column->addWidget(ReservePanel);

    auto* body = new QWidget(central);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    SMemo = new MessageMemo(body);
    SMemo->setObjectName(QStringLiteral("SMemo"));
    // (The memo of earlier versions opened in the Hangul input mode; input
    // methods here keep the mode the user chose, and Qt cannot preset it.)
    SMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab moves on instead of typing a tab, as in a single-purpose text box.
    SMemo->setTabChangesFocus(true);
    ui::RestrictToCp949(SMemo);
    SMemo->installEventFilter(this);
    // The memo always shows at least ten Hangul syllables of a line (a
    // quarter of the longest message), whatever the side panel takes.
    SMemo->setMinimumWidth(
        SMemo->fontMetrics().horizontalAdvance(QString(kMemoMinimumSyllables, QChar(0xAC00))) +
        2 * (SMemo->frameWidth() + qCeil(SMemo->document()->documentMargin())) +
        SMemo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, SMemo));
    row->addWidget(SMemo, 1);

    NumListSP = new TSlidePanel(body);
    NumListSP->setObjectName(QStringLiteral("NumListSP"));
    NumListSP->setFrameShape(QFrame::NoFrame);
    NumListSP->SetHandlePosition(hpLeft);
    NumListSP->SetSlideType(stFull);
    NumListSP->SetMinSize(kNumListMinSize);
    NumListSP->SetMaxSize(0);
    NumListSP->SetHandleVisible(true);
    NumListSP->SetPanelSize(kNumListDesignWidth);
    CListB = new QListView(NumListSP->Client());
    CListB->setObjectName(QStringLiteral("CListB"));
    // Every line has the same height: the list lays out thousands of members
    // without measuring each.
    CListB->setUniformItemSizes(true);
    checkModel_ = new GroupMembersModel(this);
    CListB->setModel(checkModel_);
    NumListSP->Client()->layout()->addWidget(CListB);
    NumListSP->hide();
    row->addWidget(NumListSP);
    column->addWidget(body, 1);
    setCentralWidget(central);

    SBar1 = new QStatusBar(this);
    SBar1->setObjectName(QStringLiteral("SBar1"));
    SBar1->setSizeGripEnabled(false);
    SBar1Panel = new QLabel(SBar1);
    SBar1Panel->setObjectName(QStringLiteral("SBar1Panel"));
    SBar1->addWidget(SBar1Panel, 1);
    // A new build may take long to arrive on a slow line: the user can
    // always stop it (the program then runs on as it is).
    UpdateCancelBT = new QToolButton(SBar1);
    UpdateCancelBT->setObjectName(QStringLiteral("UpdateCancelBT"));
    UpdateCancelBT->setText(Ko("업데이트 취소"));
    UpdateCancelBT->hide();
    SBar1->addPermanentWidget(UpdateCancelBT);
    setStatusBar(SBar1);
    connect(UpdateCancelBT, &QToolButton::clicked, this, [this] {
        if (SmUP)
            SmUP->Cancel();
    });

    connect(SendBT, &QPushButton::clicked, this, &TSMSFo::SendBTClick);
    connect(SetBt, &QPushButton::clicked, this, &TSMSFo::SetBtClick);
    connect(SendNumCB, &QComboBox::activated, this, &TSMSFo::SendNumCBChange);
    connect(ReserveCB, &QCheckBox::toggled, this, &TSMSFo::ReserveCBToggled);
    // F2 sends from wherever the focus is in the window.
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    f2->setContext(Qt::WindowShortcut);
    connect(f2, &QShortcut::activated, this, &TSMSFo::F2Pressed);

    Updatatimer = new QTimer(this);
    Updatatimer->setObjectName(QStringLiteral("Updatatimer"));
    Updatatimer->setInterval(kUpdateCheckDelayMs);
    connect(Updatatimer, &QTimer::timeout, this, &TSMSFo::UpdatatimerTimer);
    Updatatimer->start();

    resize(400, 230);
    SMemo->setFocus();
}

void TSMSFo::TopPanelResize()
{
    const int width = TopPanel->width();
    SetBt->move(width - SetBt->width() - 2, SetBt->y());
    SendNumCB->resize(std::max(0, SetBt->x() - 2 - SendNumCB->x()), SendNumCB->height());
}

bool TSMSFo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TopPanel && event->type() == QEvent::Resize)
        TopPanelResize();
    else if (watched == SMemo && SMemoKeyPress(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

int TSMSFo::MemoLength() const
{
    const QTextDocument* doc = SMemo->document();
    if (doc->isEmpty())
        return 0;
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout());
    int length = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (layout)
            layout->ensureBlockLayout(block);
        const int lines = block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
        length += static_cast<int>(ui::Bytes(block.text()).size()) + 2 * lines;
    }
    return length;
}

bool TSMSFo::SMemoKeyPress(QObject*, QEvent* event)
{
    try {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!TypesCharacter(*key) || key->key() == Qt::Key_Backspace)
                return false;
            // A character CP949 cannot hold (one outside the basic plane
            // included) is refused, as is any key once the limit is reached.
            if (ToCp949(key->text()) && MemoLength() < MaxMessageBytes)
                return false;
            ui::Beep();
            return true;
        }
        if (event->type() == QEvent::InputMethod) {
            // A character composed with the input method arrives as its
            // committed text; at the limit it is dropped, the composition
            // going on is kept.
            const auto* ime = static_cast<QInputMethodEvent*>(event);
            if (ime->commitString().isEmpty() || MemoLength() < MaxMessageBytes)
                return false;
            ui::Beep();
            QInputMethodEvent composing(ime->preeditString(), ime->attributes());
            QCoreApplication::sendEvent(SMemo, &composing);
            return true;
        }
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "judging a key typed into the message failed");
    }
    return false;
}

void TSMSFo::setVisible(bool visible)
{
    // The stored placement is applied before the window first appears, so it
    // never shows at its design place first.
    if (visible && !placementRestored_) {
        placementRestored_ = true;
        FormStorage1.Restore(*this);
    }
    QMainWindow::setVisible(visible);
}

void TSMSFo::closeEvent(QCloseEvent* event)
{
    // The send on the stack still uses this window: the window closes when
    // that send has ended.
    if (sending_) {
        closeAfterSend_ = true;
        ShowStatus(Ko("전송을 마치면 창을 닫습니다.."));
        event->ignore();
        return;
    }
    // A build still downloading is of no use to a program that ends.
    if (SmUP)
        SmUP->Cancel();
    FormStorage1.Store(*this);
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------
// Drop-down and check list

void TSMSFo::SelectSendEntry(const RecipientRecord* entry)
{
    if (!entry)
        return;
    core_->SelectSendEntry(entry);  // the view follows through sendTargetChanged
}

void TSMSFo::SendNumCBChange(int index)
{
    try {
        if (index < 0)
            return;
        // The line's entry, by identity: the line the user saw is the entry sent to.
        const RecipientRecord* entry = MainListModel::EntryAt(SendNumCB->model()->index(index, 0));
        if (entry && core_->MainList.IndexOf(entry) > 0 && entry != core_->SendTargetRef)
            SelectSendEntry(entry);
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "taking the recipient picked in the drop-down failed");
    }
}

void TSMSFo::ShowSendTarget()
{
    try {
        // The drop-down shows the target's line; without a main list it
        // keeps what it shows (the hint, or the number the user typed).
        const int row = core_->MainList.RowOf(core_->SendTargetRef);
        if (row >= 0 && SendNumCB->currentIndex() != row) {
            const QSignalBlocker block(SendNumCB);
            SendNumCB->setCurrentIndex(row);
        } else if (core_->MainList.Count() == 0 && SendNumCB->currentText().isEmpty()) {
            SendNumCB->setEditText(Ko("설정에서 전화번호 등록하세요"));
        }
        switch (core_->SendTarget.att) {
        case kKindGroup:
            checkModel_->SetGroup(core_->GroupListWindow.get());
            NumListSP->show();
            break;
        case kKindPerson:
            NumListSP->hide();
            break;
        default:
            if (!core_->SendTargetRef)
                NumListSP->hide();
            break;
        }
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "showing the send target failed");
    }
}

void TSMSFo::PutBackSend(const std::string& message, const std::vector<RecipientRecord>& recipients)
{
    if (sending_) {
        ui::Beep();
        return;  // the recipients of a running send stay as they are
    }
    const QString first = recipients.empty() ? QString() : ui::Text(recipients.front().Name());
    const QString label = recipients.size() > 1
                              ? Ko("다시 보내기: %1 외 %2명").arg(first).arg(recipients.size() - 1)
                              : Ko("다시 보내기: ") + first;
    core_->SelectRecipientsTarget(ui::Bytes(label), recipients);
    {
        const QSignalBlocker block(SendNumCB);
        SendNumCB->setCurrentIndex(-1);
        SendNumCB->setEditText(label);
    }
    SMemo->setPlainText(ui::Text(message));
    SMemo->moveCursor(QTextCursor::End);
    ShowStatus(Ko("이전 문자를 다시 보낼 준비가 되었습니다"));
    show();
    raise();
    activateWindow();
}

void TSMSFo::SendTargetFellBack()
{
    ShowSendTarget();
    const RecipientRecord* now = core_->SendTargetRef;
    ShowStatus(now ? Ko("받는 사람이 목록에서 지워져 첫 항목으로 바뀌었습니다: ") +
                         ui::Text(now->Name())
                   : Ko("받는 사람이 목록에서 지워졌습니다"));
}

// ---------------------------------------------------------------------------
// Status

QString TSMSFo::ResultCodeText(int32_t code)
{
    switch (code) {
    case 1:
        return Ko("성공");
    case -1:
        return Ko("접속오류");
    case -2:
        return Ko("ID,PW 오류");
    case -3:
        return Ko("메세지 등록 에러");
    case -5:
        return Ko("데이타 전송 오류");
    default:
        return {};
    }
}

void TSMSFo::ShowStatus(const QString& text)
{
    try {
        SBar1Panel->setText(text);
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "showing a status text failed");
    }
}

QString TSMSFo::StatusText() const
{
    return SBar1Panel->text();
}

std::string TSMSFo::FlattenLines(std::string_view text)
{
    std::string flat(text);
    std::replace_if(
        flat.begin(), flat.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return flat;
}

// ---------------------------------------------------------------------------
// Setup button and send

TInpf* TSMSFo::Prompt()
{
    if (!prompt_)
        prompt_ = new TInpf(this);
    return prompt_;
}

bool TSMSFo::AskPassword(const QString& caption, std::string& answer)
{
    char buffer[TInpf::kBufferSize] = {};
    TInpf* prompt = Prompt();
    prompt->PreparePrompt(true, caption, buffer);
    const bool confirmed = prompt->exec() == QDialog::Accepted;
    buffer[TInpf::kBufferSize - 1] = '\0';
    answer = buffer;
    return confirmed;
}

void TSMSFo::SetBtClick()
{
    try {
        const AppCore& core = *core_;
        const std::string computer = TrimBytes(core.ReadStoredValue("cn"));
        const bool sameComputer = !computer.empty() && computer == core.MachineName;
        if (core.UserPassword.size() >= 2 && (core.LockSetup || !sameComputer)) {
            std::string answer;
            AskPassword(Ko("암호를 입력하세요!"), answer);
            if (answer != core.UserPassword)
                return;
        }
        emit setupRequested();
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "opening the setup failed");
    }
}

void TSMSFo::ShowSetupForRecipients()
{
    SetBtClick();
    // Give the dialog time to appear before turning to its recipients page.
    WaitWithMessages(kSetupSettleMs);
    emit setupRecipientsPageRequested();
}

void TSMSFo::F2Pressed()
{
    if (!sending_)
        SendBTClick();
}

int32_t TSMSFo::SendWithPassword(const std::string& message, const std::string& recipients,
                                 std::string& englishText, std::string& returnedText,
                                 bool* cancelled, const std::string& sendTime)
{
    int32_t code = 0;
    englishText.clear();
    returnedText.clear();
    try {
        AppCore& core = *core_;
        if (TrimBytes(core.UserId).size() < 2)
            return 0;
        std::string password;
        if (TrimBytes(core.UserPassword).size() < 2 || core.LockSend) {
            // A closed prompt means "do not send", not "send without a
            // password": nothing goes out.
            if (!AskPassword(Ko("암호를 입력하세요"), password)) {
                if (cancelled)
                    *cancelled = true;
                return 0;
            }
        } else {
            password = core.UserPassword;
        }
        // The user's own number is both sender and callback; an empty send
        // time sends at once.
        returnedText = core.SendSingleMessage(core.CgiPath, core.UserId, password, core.UserPhone,
                                              core.UserPhone, message, sendTime, recipients, code,
                                              englishText);
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "sending the message failed");
        returnedText.clear();
    }
    return code;
}

void TSMSFo::SendBTClick()
{
    if (sending_)
        return;
    // While a send waits for the network, events are processed: the button
    // and F2 must not start a second send on the same connection.
    sending_ = true;
    SetSendControlsEnabled(false);
    struct SendEnd {
        TSMSFo* window;
        ~SendEnd()
        {
            window->sending_ = false;
            window->SetSendControlsEnabled(true);
            emit window->sendEnded();
            if (window->closeAfterSend_) {
                window->closeAfterSend_ = false;
                QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
            } else if (window->updateAfterSend_) {
                window->updateAfterSend_ = false;
                QMetaObject::invokeMethod(window, &TSMSFo::UpdateCheckComesDue,
                                          Qt::QueuedConnection);
            }
        }
    } end{this};

    try {
        AppCore& core = *core_;
        const std::string typed = ui::Bytes(SendNumCB->currentText());
        const std::string digits = DigitsOnly(typed);
        if ((core.SendTarget.att <= 0 && digits.size() <= 6) || core.UserId.size() <= 2) {
            ui::Beep();
            if (core.UserId.empty()) {
                ui::ShowMessage(this, Ko(kNoAccountText));
                SetBtClick();
            } else {
                ui::ShowMessage(this, Ko(kNoRecipientText));
                ShowSetupForRecipients();
            }
            return;
        }

        const WindowRecipients recipients = core.BuildWindowRecipients(typed);
        // Said with whatever the send ends in, so the user knows who was
        // left out and why.
        QString leftOut;
        if (recipients.duplicates > 0)
            leftOut += Ko("중복 %1건").arg(recipients.duplicates);
        if (recipients.withoutNumber > 0) {
            if (!leftOut.isEmpty())
                leftOut += QStringLiteral(", ");
            leftOut += Ko("번호 없는 수신자 %1명").arg(recipients.withoutNumber);
        }
        if (!leftOut.isEmpty())
            leftOut = QStringLiteral(" (") + leftOut + Ko(" 제외)");
        if (recipients.count == 0 && recipients.withoutNumber > 0) {
            ui::Beep();
            ShowStatus(Ko("보낼 번호가 없습니다") + leftOut);
            return;
        }
        const std::string message = FlattenLines(TrimBytes(MemoBytes(*SMemo)));
        if (message.empty()) {
            ui::Beep();
            return;
        }

        const QDateTime reserved = ReservedTime();
        if (reserved.isValid() && reserved < Clock::Now()) {
            // A time gone by while the message was written: the gateway
            // would deliver at once, which is not what was asked for.
            ui::Beep();
            ShowStatus(Ko("예약 시각(") +
                       reserved.toString(QString::fromLatin1(kReserveShownFormat)) +
                       Ko(")이 지나 보내지 않았습니다. 시각을 다시 정하세요"));
            ReserveCBToggled(true);
            return;
        }
        const std::string sendTime =
            reserved.isValid()
                ? ui::Bytes(reserved.toString(QString::fromLatin1(kReserveSendFormat)))
                : std::string();

        const QString before = StatusText();
        ShowStatus(Ko("전송중.."));
        std::string englishText;
        std::string returnedText;
        bool cancelled = false;
        const int32_t code = SendWithPassword(message, recipients.text, englishText, returnedText,
                                              &cancelled, sendTime);
        if (cancelled) {
            ShowStatus(before);
            return;
        }
        // Whatever came of it, the next message goes at once unless it is
        // reserved anew: a reservation is never carried over by accident.
        ClearReservation();
        if (code == 1) {
            core.RecordSuccessfulSend(recipients.count);
            ShowStatus((reserved.isValid()
                            ? Ko("예약 전송 완료 (") +
                                  reserved.toString(QString::fromLatin1(kReserveShownFormat)) +
                                  QStringLiteral(")")
                            : Ko("전송완료")) +
                       leftOut + std::exchange(historyNote_, QString()));
            return;
        }
        ShowStatus(Ko("에러:") + ResultCodeText(code) + Ko(" 코드[") + QString::number(code) +
                   QStringLiteral("][") + ui::Text(englishText) + QStringLiteral("]") + leftOut +
                   std::exchange(historyNote_, QString()));
        // A window that is to close does not keep the user waiting for a
        // login check whose only outcome would be a message.
        if (closeAfterSend_)
            return;
        int32_t timeoutMs = kLoginCheckFirstTimeoutMs;
        if (core.CheckLoginWithRetry(core.UserId, core.UserPassword, timeoutMs) != 1) {
            ui::Beep();
            ui::ShowMessage(this, Ko(kLoginFailedText));
        }
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "the send failed");
    }
}

void TSMSFo::CheckForUpdate()
{
    if (!SmUP) {
        SmUP = new TSmartUpdate(this);
        // The upgrader replaces the program once this process has ended.
        SmUP->OnProgramClose = [this](const QString&) { SmUPProgramClose(); };
        // The path the user started: the upgrader replaces the file it names
        // and starts the new build through it, so a link in the application
        // folder keeps that folder.
        SmUP->UpDateExePathName = core_->ExeDir + core_->ExeName;
    }
    UpdateCheckOptions options;
    options.infoAddress = UpdateInfoAddress();
    options.windowed = true;
    options.exePath = core_->ExeDir + core_->ExeName;
    UpdateCheckHost host = UpdateHostFor(
        *core_, [this](const QString& text) { ShowStatus(text); },
        [this](const QString& build) { SmUP->StartUpgrade(build); });
    host.buildDownloading = [this](bool running) { UpdateCancelBT->setVisible(running); };
    host.cannotInstall = [this, exe = options.exePath] {
        const QString file = InstalledExecutable(exe);
        const bool installed =
            !file.isEmpty() && IsSystemInstallFolder(QFileInfo(file).absolutePath());
        ShowStatus(Ko(installed ? kInstalledNewerText : kCannotInstallText));
    };
    RunUpdateCheck(*SmUP, host, options);
}

void TSMSFo::SmUPProgramClose()
{
    // Closing the main window ends the application; every window of ours
    // goes with it, so nothing keeps the process (and the upgrader) waiting.
    close();
    QCoreApplication::quit();
}

void TSMSFo::UpdatatimerTimer()
{
    // Once per run: the check itself may take long and must not start again.
    Updatatimer->stop();
    // A check that comes due during a send waits for the send to end: it
    // may download and hand over to the upgrader, which closes the window.
    if (sending_) {
        updateAfterSend_ = true;
        return;
    }
    UpdateCheckComesDue();
}

void TSMSFo::UpdateCheckComesDue()
{
    emit updateCheckDue();
}

void TSMSFo::SetSendControlsEnabled(bool enabled)
{
    // What could start another send or change its recipients.
    SendBT->setEnabled(enabled);
    SendNumCB->setEnabled(enabled);
    CListB->setEnabled(enabled);
    ReserveCB->setEnabled(enabled);
    ReserveTimeEdit->setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Reserved sends

QDateTime TSMSFo::NextQuarterHour(const QDateTime& now)
{
    const QTime time = now.time();
    const int minutes = time.hour() * 60 + time.minute();
    const int next = (minutes / kReserveStepMinutes + 1) * kReserveStepMinutes;
    QDateTime start = now;
    start.setTime(QTime(time.hour(), time.minute()));
    return start.addSecs(qint64(next - minutes) * 60);
}

QDateTime TSMSFo::ReservedTime() const
{
    if (!ReserveCB->isChecked())
        return {};
    // The gateway takes whole minutes: what the edit shows is what is sent.
    QDateTime reserved = ReserveTimeEdit->dateTime();
    reserved.setTime(QTime(reserved.time().hour(), reserved.time().minute()));
    return reserved;
}

void TSMSFo::ReserveCBToggled(bool on)
{
    try {
        if (on) {
            const QDateTime now = Clock::Now();
            // No earlier than the minute that has not begun yet: a time
            // already gone by cannot be chosen.
            QDateTime earliest = now;
            earliest.setTime(QTime(now.time().hour(), now.time().minute()));
            if (earliest < now)
                earliest = earliest.addSecs(60);
            ReserveTimeEdit->setMinimumDateTime(earliest);
            ReserveTimeEdit->setDateTime(NextQuarterHour(now));
        }
        ReservePanel->setVisible(on);
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "switching the reservation failed");
    }
}

void TSMSFo::ClearReservation()
{
    ReserveCB->setChecked(false);
}

}  // namespace kemsa
