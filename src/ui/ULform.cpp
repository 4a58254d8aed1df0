/*
 * Keeps a check list in step with a GroupList, one line per member, so that line k-1 always shows
 * member k with its mark. Every edit goes to the list first and then to the line: adding and
 * editing through the entry dialog, deleting, drag moves, imports and clearing. While the window
 * itself sets lines, the filling_ flag is raised, so ItemChanged writes back only the checks the
 * user makes. The list's changed signal is passed on through an EntryListNotifier, which the entry
 * dialog watches. OK writes the group's file and reports it; Cancel and Escape only close, neither
 * saving nor undoing edits.
 */
#include "ui/ULform.h"

#include "core/logging.h"
#include "recipients/contactimport.h"
#include "recipients/displaytext.h"
#include "ui/contactsui.h"
#include "ui/draglist.h"
#include "ui/uikit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace kemsa {
namespace {

// The line can be ticked by the user and starts with the member's mark; the box it is added to
// owns it.
QListWidgetItem* NewCheckLine(const QString& text, bool checked)
{
    auto* item = new QListWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

}  // namespace

// ownList_ owns the list and list_ points at it; the other constructor leaves ownList_ empty.
// Build needs list_ already set, because it connects the list's changed signal.
TUserListForm::TUserListForm(const QString& exeDir, QWidget* parent)
    : QWidget(parent, Qt::Window), ownList_(std::make_unique<GroupList>(exeDir)),
      list_(ownList_.get())
{
    Build();
}

TUserListForm::TUserListForm(GroupList& list, QWidget* parent)
    : QWidget(parent, Qt::Window), list_(&list)
{
    Build();
}

TUserListForm::~TUserListForm()
{
    // Pops any cursor MouseDown pushed, so a window destroyed mid-drag does not leave the drag
    // cursor on the application.
    EndDragCursor();
    disconnect(list_, nullptr, this, nullptr);
    // An entry dialog still open on this list forgets it now, while the
    // window is whole.
    delete notifier_;
    notifier_ = nullptr;
}

void TUserListForm::Build()
{
    setObjectName(QStringLiteral("UserListForm"));
    setWindowTitle(QStringLiteral("UserList"));

    // A child of the window, so it dies with it; the entry dialog closes its edit when this
    // reports a move or removal (see WatchOwner).
    notifier_ = new EntryListNotifier(this);
    connect(list_, &GroupList::changed, notifier_, &EntryListNotifier::listChanged);

    GLabel = new QLabel(QStringLiteral("main list"), this);
    GLabel->setObjectName(QStringLiteral("GLabel"));

    auto* box = new ui::DragListBox(this);
    box->setObjectName(QStringLiteral("USList"));
    box->setSelectionMode(QAbstractItemView::SingleSelection);
    box->setUniformItemSizes(true);
    connect(box->Drags(), &ui::DragSignals::mouseDown, this, &TUserListForm::MouseDown);
    connect(box->Drags(), &ui::DragSignals::mouseUp, this, &TUserListForm::MouseUp);
    USList = box;
    // itemChanged also fires for text and check states the window sets itself; ItemChanged skips
    // those while filling_ is raised.
    connect(USList, &QListWidget::itemChanged, this, &TUserListForm::ItemChanged);
    connect(USList, &QListWidget::itemDoubleClicked, this, [this]() { EditUserBTClick(); });

    adduserBT = new QPushButton(ui::Ko("추가"), this);
    EditUserBT = new QPushButton(ui::Ko("수정"), this);
    DeleteUserBT = new QPushButton(ui::Ko("삭제"), this);
    adduserBT->setObjectName(QStringLiteral("adduserBT"));
    EditUserBT->setObjectName(QStringLiteral("EditUserBT"));
    DeleteUserBT->setObjectName(QStringLiteral("DeleteUserBT"));
    connect(adduserBT, &QPushButton::clicked, this, &TUserListForm::adduserBTClick);
    connect(EditUserBT, &QPushButton::clicked, this, &TUserListForm::EditUserBTClick);
    connect(DeleteUserBT, &QPushButton::clicked, this, &TUserListForm::DeleteUserBTClick);
    ImportBT = new QPushButton(ui::Ko("가져오기"), this);
    ExportBT = new QPushButton(ui::Ko("내보내기"), this);
    ImportBT->setObjectName(QStringLiteral("ImportBT"));
    ExportBT->setObjectName(QStringLiteral("ExportBT"));
    connect(ImportBT, &QPushButton::clicked, this, &TUserListForm::ImportBTClick);
    connect(ExportBT, &QPushButton::clicked, this, &TUserListForm::ExportBTClick);

    BtPanel = new QWidget(this);
    BtPanel->setObjectName(QStringLiteral("BtPanel"));
    CancelBT = new QPushButton(QStringLiteral("Cancel"), BtPanel);
    OkBt = new QPushButton(QStringLiteral("Ok"), BtPanel);
    CancelBT->setObjectName(QStringLiteral("CancelBT"));
    OkBt->setObjectName(QStringLiteral("OkBt"));
    for (QPushButton* button : {CancelBT, OkBt})
        button->resize(std::max(button->sizeHint().width(), 60), button->sizeHint().height());
    BtPanel->setFixedHeight(OkBt->height() + 4);
    // The buttons are placed by hand from the right edge: the window is
    // never so narrow that Cancel would leave it on the left.
    BtPanel->setMinimumWidth(2 + CancelBT->width() + 1 + OkBt->width() + 2);
    // No layout manages the two buttons, so each resize of the panel places them again
    // (PlaceButtons).
    BtPanel->installEventFilter(this);
    connect(CancelBT, &QPushButton::clicked, this, &TUserListForm::CancelBTClick);
    connect(OkBt, &QPushButton::clicked, this, &TUserListForm::OkBtClick);

    auto* edits = new QHBoxLayout;
    edits->setSpacing(1);
    edits->addWidget(adduserBT);
    edits->addWidget(EditUserBT);
    edits->addWidget(DeleteUserBT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(GLabel);
    layout->addWidget(USList, 1);
    layout->addLayout(edits);
    auto* files = new QHBoxLayout;
    files->setSpacing(1);
    files->addWidget(ImportBT);
    files->addWidget(ExportBT);
    layout->addLayout(files);
    layout->addWidget(BtPanel);

    // Design size 183 x 378 for an 11-pixel font; wider when the font is.
    resize(std::max(183, fontMetrics().averageCharWidth() * 30), 378);

    // Keys act at window level, whichever control has the focus.
    const auto bind = [this](Qt::Key key, void (TUserListForm::*action)()) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(Qt::Key_Delete, &TUserListForm::DeleteUserBTClick);
    bind(Qt::Key_Insert, &TUserListForm::adduserBTClick);
    bind(Qt::Key_Return, &TUserListForm::EditUserBTClick);
    bind(Qt::Key_Enter, &TUserListForm::EditUserBTClick);
    bind(Qt::Key_Escape, &TUserListForm::CancelBTClick);
}

bool TUserListForm::OpenGroup(int position, const RecipientRecord* record, bool show)
{
    bool existed = false;
    // Set even without a record, so UpdateListLabel and OkBtClick signal the right line of the
    // setup dialog.
    position_ = position;
    if (record) {
        existed = list_->OpenGroup(position, *record).fileExisted;
        if (!existed)
            ui::Beep();
        // Filled even when the file was missing, from whatever the list holds after OpenGroup.
        FillUserListBox(USList);
    }
    // Only a window that is shown keeps its placement; the main window's
    // hidden instance never stores one.
    placementActive_ = show;
    if (show) {
        // The receiver is connected directly, so the stored placement is applied before the window
        // appears.
        emit placementRestoreRequested(this);
        this->show();
        raise();
        activateWindow();
    }
    if (record)
        setWindowTitle(list_->Caption());
    return existed;
}

bool TUserListForm::FillUserListBox(QListWidget* box)
{
    if (!box)
        return false;
    // Only the window's own box is watched by ItemChanged, so filling_ is raised only for it;
    // filling the main window's check list leaves it down.
    const bool own = box == USList;
    filling_ = own;
    box->setUpdatesEnabled(false);
    // Runs on every exit, the catch included, so the box never stays frozen and filling_ never
    // stays raised.
    const auto restore = qScopeGuard([this, box]() {
        box->setUpdatesEnabled(true);
        filling_ = false;
    });
    try {
        box->clear();
        const RecipientList& members = list_->Members();
        for (int k = 1; k <= members.Count(); ++k)
            box->addItem(NewCheckLine(ui::Text(UserLineText(*members.Get(k))), list_->Mark(k)));
    } catch (...) {
        // Out of memory half-way: the box shows what fitted.
        LogCaught(lcUi(), QtWarningMsg, "filling the member list failed; it shows what fitted");
    }
    // Runs even after a failure, so the label shows the list's true count.
    UpdateListLabel();
    return box->count() > 0;
}

void TUserListForm::RefreshUserLine(int k)
{
    const RecipientRecord* member = list_->Members().Get(k);
    if (!member)
        return;
    {
        filling_ = true;
        const auto done = qScopeGuard([this]() { filling_ = false; });
        // A member just added has no line yet: with 3 lines and k = 4, one blank line is appended
        // and then filled. Only one line is ever appended, so a k two past the end finds no item
        // and nothing is drawn.
        if (USList->count() < k)
            USList->addItem(NewCheckLine(QString(), false));
        if (QListWidgetItem* line = USList->item(k - 1)) {
            const QString text = ui::Text(UserLineText(*member));
            if (!text.trimmed().isEmpty())
                line->setText(text);
            // The line shows the member's mark as the list holds it: a new
            // member's comes from its chk (0 for one added here); an edited
            // member keeps the mark the user gave it rather than falling
            // back to the one loaded from the file.
            line->setCheckState(list_->Mark(k) ? Qt::Checked : Qt::Unchecked);
        }
    }
    UpdateListLabel();
}

void TUserListForm::SelectLastUserLine()
{
    if (USList->count() > 0)
        USList->setCurrentRow(USList->count() - 1);
    UpdateListLabel();
}

int TUserListForm::AddUserEntry(const RecipientRecord& record)
{
    return list_->AddUserEntry(record);
}

bool TUserListForm::DeleteUserEntry(int k, bool alsoView)
{
    // The line is removed only after the list deleted the member, so lines and members keep their
    // positions.
    if (!list_->DeleteUserEntry(k))
        return false;
    if (alsoView) {
        if (k >= 1 && k <= USList->count()) {
            filling_ = true;
            delete USList->takeItem(k - 1);
            filling_ = false;
        }
        UpdateListLabel();
    }
    return true;
}

void TUserListForm::ClearUserList()
{
    list_->ClearUserList();
    // The lines go too: a line without its member would let a later delete
    // or edit act on the wrong position.
    filling_ = true;
    USList->clear();
    filling_ = false;
    UpdateListLabel();
}

void TUserListForm::UpdateListLabel()
{
    GLabel->setText(QStringLiteral("List=") + QString::number(list_->Members().Count()));
    // Every fill, refresh, delete and clear therefore asks the setup dialog to redraw this group's
    // line.
    if (position_ > 0)
        emit mainLineChanged(position_);
}

TUserADF* TUserListForm::EntryDialog()
{
    // Created on first need as a child of this window; SetEntryDialog can hand in a shared one
    // instead.
    if (!entryDialog_)
        entryDialog_ = new TUserADF(list_->ExeDir(), this);
    return entryDialog_;
}

int TUserListForm::EntryCount() const
{
    return list_->Members().Count();
}

RecipientRecord* TUserListForm::EntryAt(int k)
{
    return list_->Members().Get(k);
}

int TUserListForm::SelectedLine() const
{
    QListWidgetItem* current = USList->currentItem();
    // A current item that is not selected (after clearSelection) gives -1, so Edit and Delete act
    // only on a line that shows as selected.
    return current && current->isSelected() ? USList->row(current) : -1;
}

void TUserListForm::adduserBTClick()
{
    TUserADF* dialog = EntryDialog();
    // Position 0 with a new entry; the kind is locked afterwards because OpenEntry enables both
    // kinds again.
    dialog->OpenEntry(this, 0, true, nullptr);
    dialog->LockEntryKind(kKindPerson);  // a user list holds persons only
}

void TUserListForm::EditUserBTClick()
{
    const int line = SelectedLine();
    if (line < 0)
        return;
    // Rows count from 0, members from 1.
    if (RecipientRecord* member = list_->Members().Get(line + 1))
        EntryDialog()->OpenEntry(this, line + 1, false, member);
}

void TUserListForm::DeleteUserBTClick()
{
    const int line = SelectedLine();
    if (line < 0)
        return;
    DeleteUserEntry(line + 1, true);
    // The member that moved up takes the selection; after the last line
    // nothing stays selected.
    if (line < USList->count()) {
        USList->setCurrentRow(line);
    } else {
        USList->clearSelection();
        USList->setCurrentItem(nullptr);
    }
}

void TUserListForm::OkBtClick()
{
    if (!list_->SaveUserList()) {
        // The window stays open so the edits are not hidden away unsaved.
        ui::ShowMessage(this, ui::Ko("목록을 저장하지 못했습니다: ") +
                                  QDir::toNativeSeparators(list_->CurrentFile()) +
                                  QLatin1Char('\r') + list_->Error());
        return;
    }
    // The file is reported before the setup dialog's line is redrawn, so the redraw can read the
    // new member count.
    emit groupFileSaved(list_->CurrentFile());
    if (position_ > 0)
        emit mainLineChanged(position_);
    close();
}

void TUserListForm::CancelBTClick()
{
    close();
}

void TUserListForm::ShowMembers()
{
    FillUserListBox(USList);
}

void TUserListForm::ImportBTClick()
{
    QString fileName;
    const std::optional<ContactFile> contacts = ui::PickAndReadContacts(this, fileName);
    if (!contacts)
        return;
    ContactImportDialog::Options options;
    options.fileName = QFileInfo(fileName).fileName();
    options.format = contacts->format;
    // A group without a name is shown under its file name instead.
    options.fixedGroup = ui::Text(list_->Group().Name());
    if (options.fixedGroup.isEmpty())
        options.fixedGroup = QFileInfo(list_->CurrentFile()).fileName();
    options.knownNumbers = [this](ContactImportDialog::Target, int) {
        return PersonNumbers(list_->Members());
    };
    ContactImportDialog preview(contacts->rows, std::move(options), this);
    if (preview.exec() != QDialog::Accepted || preview.Records().empty())
        return;
    // Added to the list only, then the whole box is filled again; nothing is written until OK.
    list_->AddUserEntries(preview.Records());
    FillUserListBox(USList);
    SelectLastUserLine();
}

void TUserListForm::ExportBTClick()
{
    // The default name is the file's name up to its last dot plus .csv: "a.b.kul" gives "a.b.csv".
    ui::PickAndExportContacts(this, ExportContactsOf(list_->Members()),
                              QFileInfo(list_->CurrentFile()).completeBaseName() +
                                  QStringLiteral(".csv"));
}

void TUserListForm::closeEvent(QCloseEvent* event)
{
    EndDragCursor();
    // Drops a drag in progress, so a mouse release after the close does not move lines.
    dragStart_ = -1;
    // Only a visible window opened with show stores its placement.
    if (isVisible() && placementActive_)
        emit placementStoreRequested(this);
    QWidget::closeEvent(event);
}

bool TUserListForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == BtPanel && event->type() == QEvent::Resize)
        PlaceButtons();
    return QWidget::eventFilter(watched, event);
}

void TUserListForm::PlaceButtons()
{
    // The panel is 4 pixels taller than Ok, so y is 2. With the panel 200 wide, Ok 60 and Cancel
    // 75, Ok goes to x 138 and Cancel to x 62.
    const int y = (BtPanel->height() - OkBt->height()) / 2;
    OkBt->move(BtPanel->width() - OkBt->width() - 2, y);
    CancelBT->move(OkBt->x() - CancelBT->width() - 1, y);
}

void TUserListForm::ItemChanged(QListWidgetItem* item)
{
    if (filling_)
        return;
    const int line = USList->row(item);
    // Row r holds member r + 1, whose mark follows the check.
    if (line >= 0)
        list_->SetMark(line + 1, item->checkState() == Qt::Checked);
}

void TUserListForm::MouseDown()
{
    const int line = SelectedLine();
    if (line < 0)
        return;
    dragStart_ = line;
    // One push per drag: each restoreOverrideCursor pops only one, so a second push would leave a
    // cursor behind.
    if (!dragCursor_) {
        QApplication::setOverrideCursor(Qt::DragMoveCursor);
        dragCursor_ = true;
    }
}

void TUserListForm::MouseUp(const QPoint& at)
{
    EndDragCursor();
    const int from = dragStart_;
    dragStart_ = -1;
    // A release over empty space gives row -1 and nothing moves.
    const int to = USList->indexAt(at).row();
    if (from < 0 || to < 0 || from == to || from >= USList->count())
        return;
    // Line and member move together, so line k-1 stays member k; the mark
    // travels with both.
    if (!list_->MoveUserEntry(from + 1, to + 1))
        return;
    filling_ = true;
    QListWidgetItem* line = USList->takeItem(from);
    USList->insertItem(to, line);
    filling_ = false;
    USList->setCurrentRow(to);
}

void TUserListForm::EndDragCursor()
{
    if (dragCursor_) {
        QApplication::restoreOverrideCursor();
        dragCursor_ = false;
    }
}

}  // namespace kemsa
