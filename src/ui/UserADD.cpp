#include "ui/UserADD.h"

#include "core/codepage.h"
#include "core/myutill.h"
#include "recipients/listfiles.h"
#include "recipients/phonenumber.h"
#include "ui/uikit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace kemsa {
namespace {

// A group's list file typed as a bare name ("친구들") gets ".kul", unless a
// file of that very name exists (taken from the application folder when
// relative, as the list window will open it): then the user means that file.
// The extension runs from the last dot after the last separator and includes
// the dot, so trimming and upper-casing it can never make it empty: it is
// empty exactly when there is no such dot ("name." keeps its dot). The text
// is searched as Unicode because the second byte of a double-byte CP949
// character may equal the backslash and must not count as a separator.
bool NeedsKulExtension(const std::string& info, const QString& exeDir)
{
    if (QFileInfo(StoredPathToFile(info, exeDir)).isFile())
        return false;
    const QString text = ui::Text(info);
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator =
        std::max({text.lastIndexOf(QLatin1Char('\\')), text.lastIndexOf(QLatin1Char('/')),
                  text.lastIndexOf(QLatin1Char(':'))});
    return dot < 0 || dot < separator;
}

}  // namespace

// ---------------------------------------------------------------------------

TUserADF::TUserADF(const QString& exeDir, QWidget* owner)
    : QDialog(owner), exeDir_(exeDir), pickerFolder_(exeDir)
{
    setObjectName(QStringLiteral("UserADF"));
    setWindowTitle(QStringLiteral("User"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);

    Label1 = new QLabel(ui::Ko("이름"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    ui::RestrictToCp949(NameEdit);

    RadioGroup1 = new QGroupBox(ui::Ko("종류"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    PRB = new QRadioButton(ui::Ko("개인"), RadioGroup1);
    PRB->setObjectName(QStringLiteral("PRB"));
    GRB = new QRadioButton(ui::Ko("구룹"), RadioGroup1);
    GRB->setObjectName(QStringLiteral("GRB"));
    PRB->setChecked(true);
    auto* kinds = new QVBoxLayout(RadioGroup1);
    kinds->setContentsMargins(4, 2, 4, 2);
    kinds->addWidget(PRB);
    kinds->addWidget(GRB);

    SubLabel = new QLabel(ui::Ko("번호"), this);
    SubLabel->setObjectName(QStringLiteral("SubLabel"));
    NumEdit = new QLineEdit(this);
    NumEdit->setObjectName(QStringLiteral("NumEdit"));
    ui::RestrictToCp949(NumEdit);
    ddbt = new QPushButton(QStringLiteral("File:"), this);
    ddbt->setObjectName(QStringLiteral("ddbt"));
    ddbt->setAutoDefault(false);
    ddbt->hide();

    OkBt = new QPushButton(QStringLiteral("Ok"), this);
    CancelBT = new QPushButton(QStringLiteral("Cancel"), this);
    OkBt->setObjectName(QStringLiteral("OkBt"));
    CancelBT->setObjectName(QStringLiteral("CancelBT"));
    OkBt->setAutoDefault(false);
    CancelBT->setAutoDefault(false);
    // Name, then number, then kind: what is typed comes first, so a name,
    // Tab and a number land where they belong.
    setTabOrder(NameEdit, NumEdit);
    setTabOrder(NumEdit, PRB);
    setTabOrder(PRB, GRB);
    setTabOrder(GRB, ddbt);
    setTabOrder(ddbt, OkBt);
    setTabOrder(OkBt, CancelBT);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(NameEdit, 0, 1);
    // The button lies over the label: a group shows the button, a person the label.
    grid->addWidget(SubLabel, 1, 0);
    grid->addWidget(ddbt, 1, 0);
    // Both keep their room while hidden: the column is as wide as the wider
    // of the two, so switching the kind never changes the dialog's size.
    for (QWidget* shared : {static_cast<QWidget*>(SubLabel), static_cast<QWidget*>(ddbt)}) {
        QSizePolicy policy = shared->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        shared->setSizePolicy(policy);
    }
    grid->addWidget(NumEdit, 1, 1);
    // Its line is there whether or not it says something: the dialog keeps
    // its size while the user types.
    NumberNote = new QLabel(this);
    NumberNote->setObjectName(QStringLiteral("NumberNote"));
    NumberNote->setMinimumHeight(NumberNote->fontMetrics().height());
    grid->addWidget(NumberNote, 2, 1, 1, 2);
    connect(NumEdit, &QLineEdit::textChanged, this, &TUserADF::UpdateNumberNote);
    grid->addWidget(RadioGroup1, 0, 2, 2, 1);
    grid->setColumnStretch(1, 1);
    // Room for a typical number or a file name next to the kind choice.
    NameEdit->setMinimumWidth(fontMetrics().averageCharWidth() * 20);
    NumEdit->setMinimumWidth(fontMetrics().averageCharWidth() * 20);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBt);
    buttons->addWidget(CancelBT);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The design's client size is 253 x 88 for a 12-pixel font.
    ui::SetLayoutOnDesignFloor(this, layout, QSize(253, 88));

    connect(PRB, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            SetEntryKind(kKindPerson);
    });
    connect(GRB, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            SetEntryKind(kKindGroup);
    });
    connect(ddbt, &QPushButton::clicked, this, &TUserADF::ddbtClick);
    connect(OkBt, &QPushButton::clicked, this, &TUserADF::OkBtClick);
    connect(CancelBT, &QPushButton::clicked, this, &QDialog::close);

    // Enter and Escape act whatever control has the focus (even a button).
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, this, &TUserADF::OkBtClick);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QDialog::close);

    pickFile_ = [](QWidget* parent, const QString& folder) {
        return QFileDialog::getOpenFileName(parent, QString(), folder,
                                            QStringLiteral("User List (*.kul);;All (*)"));
    };
}

void TUserADF::OpenEntry(EntryOwner* owner, int position, bool newEntry, RecipientRecord* record)
{
    if (!owner)
        return;
    if (!newEntry && !record)
        return;  // nothing to edit: the dialog keeps what it had
    WatchOwner(owner);
    position_ = position;
    if (newEntry) {
        new_ = true;
        handle_ = nullptr;
        SetEntryKind(kKindPerson);
        PRB->setEnabled(true);
        GRB->setEnabled(true);
        NameEdit->clear();
        NameEdit->setToolTip(QString());
        NumEdit->clear();
        NumEdit->setToolTip(QString());
    } else {
        new_ = false;
        handle_ = record;
        generation_ = owner->Generation();
        const QString name = ui::Text(record->Name());
        const QString info = ui::Text(record->Info());
        NameEdit->setText(name);
        NameEdit->setToolTip(name);
        NumEdit->setText(info);
        NumEdit->setToolTip(info);
        LockEntryKind(record->att);
    }
    show();
    raise();
    activateWindow();
    NameEdit->setFocus();
}

void TUserADF::UpdateNumberNote()
{
    if (!NumberNote)
        return;
    const QString typed = NumEdit->text().trimmed();
    QString note;
    if (kind_ == kKindPerson && !typed.isEmpty()) {
        const PhoneNumber number = NormalizePhoneNumber(typed.toStdString());
        if (number.kind == NumberKind::None)
            note = ui::Ko("번호에 숫자가 없습니다");
        else if (number.kind == NumberKind::Other)
            note = ui::Ko("휴대폰 번호가 아닙니다");
        else if (number.digits != DigitsOnly(typed.toStdString()))
            note = ui::Ko("보낼 번호: ") + QString::fromStdString(number.digits);
    }
    NumberNote->setText(note);
}

void TUserADF::SetEntryKind(int kind)
{
    kind_ = kind;
    if (kind == kKindGroup) {
        SubLabel->setText(QStringLiteral("File:"));
        ddbt->show();
        ddbt->raise();
        GRB->setChecked(true);
    } else if (kind == kKindPerson) {
        SubLabel->setText(ui::Ko("번호"));
        ddbt->hide();
        PRB->setChecked(true);
    }
    UpdateNumberNote();
}

void TUserADF::LockEntryKind(int kind)
{
    SetEntryKind(kind);
    if (kind == kKindGroup) {
        PRB->setEnabled(false);
        GRB->setEnabled(true);
        GRB->setChecked(true);
        ddbt->show();
        ddbt->raise();
    } else {
        GRB->setEnabled(false);
        PRB->setEnabled(true);
        PRB->setChecked(true);
        ddbt->hide();
    }
}

// Guard against writing through a stale handle. The dialog is modeless, so
// while it is open the user may delete entries, drag them around, reload the
// group or clear the list. RecipientList handles survive moves and other
// entries' deletions, but a deleted or reloaded entry's memory may be reused
// by a later entry, so comparing addresses alone could edit the wrong person.
// The owner's Generation() counts every change that moves or removes entries:
// an edit goes through only when it is unchanged since OpenEntry and the
// position still holds the same handle. The dialog also closes as soon as the
// owner reports such a change, so the user never types into an entry that
// is gone; additions keep the generation and do not close it.
bool TUserADF::HandleStillValid()
{
    return owner_ && handle_ && owner_->Generation() == generation_ &&
           owner_->EntryAt(position_) == handle_;
}

void TUserADF::WatchOwner(EntryOwner* owner)
{
    owner_ = owner;
    EntryListNotifier* notifier = owner->Notifier();
    if (notifier == watched_)
        return;
    disconnect(listConn_);
    disconnect(goneConn_);
    watched_ = notifier;
    if (!notifier)
        return;
    listConn_ =
        connect(notifier, &EntryListNotifier::listChanged, this, &TUserADF::OwnerListChanged);
    // The notifier dies with its owner: forget the owner before it is gone.
    goneConn_ = connect(notifier, &QObject::destroyed, this, [this]() {
        owner_ = nullptr;
        handle_ = nullptr;
        close();
    });
}

void TUserADF::OwnerListChanged()
{
    if (new_ || !isVisible() || !owner_)
        return;
    if (owner_->Generation() != generation_) {
        handle_ = nullptr;
        close();
    }
}

void TUserADF::OkBtClick()
{
    if (!owner_) {
        close();
        return;
    }
    if (!EntryIsComplete())
        return;
    const std::string name = ui::BytesCut(NameEdit->text(), RecipientRecord::kNameMax);
    const std::string info = ui::BytesCut(NumEdit->text(), RecipientRecord::kInfoMax);
    if (new_) {
        RecipientRecord record{};
        record.SetName(name);
        record.SetInfo(info);
        record.att = GRB->isChecked() ? kKindGroup : PRB->isChecked() ? kKindPerson : 0;
        record.chk = 0;
        if (GRB->isChecked() && NeedsKulExtension(info, exeDir_))
            record.SetInfo(info + ".kul");
        const int count = owner_->AddEntry(record);
        if (count > 0) {
            owner_->RefreshLine(count);
            owner_->SelectLastLine();
        }
    } else {
        if (!HandleStillValid()) {
            handle_ = nullptr;
            ui::Beep();
            close();
            return;
        }
        handle_->SetName(name);
        handle_->SetInfo(info);
        owner_->RefreshLine(position_);
    }
    close();
}

bool TUserADF::EntryIsComplete()
{
    // A group's file needs no digit; a person without one could never be
    // sent to, and the send would go out to an empty number.
    const bool person = new_ ? PRB->isChecked() : kind_ == kKindPerson;
    if (!person || !DigitsOnly(ui::Bytes(NumEdit->text())).empty())
        return true;
    ui::Beep();
    ui::ShowMessage(this, ui::Ko("번호에 숫자가 없습니다.\r\r받는 사람의 전화번호를 입력하세요."));
    NumEdit->setFocus();
    return false;
}

void TUserADF::ddbtClick()
{
    if (!pickFile_)
        return;
    const QString path = pickFile_(this, pickerFolder_);
    if (path.isEmpty())
        return;
    // A path CP949 cannot hold could not be stored in the list file.
    if (!ToCp949(path)) {
        ui::Beep();
        return;
    }
    pickerFolder_ = QFileInfo(path).absolutePath();
    NumEdit->setText(path);
    NumEdit->setToolTip(path);
}

}  // namespace kemsa
