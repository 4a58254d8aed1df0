#include "recipients/grouplist.h"

#include "core/codepage.h"
#include "core/logging.h"

#include <utility>

namespace kemsa {

namespace {

// A stored mark of 0 or 1 decides; anything else leaves a line unchecked, as a
// freshly added line of a check list is.
bool MarkFromChk(uint8_t chk)
{
    return chk == 1;
}

}  // namespace

GroupList::GroupList(QString exeDir, QObject* parent)
    : QObject(parent), exeDir_(exeDir), file_(std::move(exeDir))
{
}

GroupList::OpenResult GroupList::OpenGroup(int position, const RecipientRecord& group)
{
    OpenResult result;
    try {
        group_ = group;
        position_ = position;
        // A stored relative path is taken from the application folder, which
        // covers looking for the file there as well.
        result.fileExisted = file_.Open(group_.Info());
        // Emptied here too: a file that exists but cannot be read binds no
        // document, and the previous group's members must not stay.
        members_.Clear();
        file_.Load(members_);
        ResetMarks();
        result.file = file_.CurrentFile();
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "opening a group failed; it shows no members",
                  file_.CurrentFile());
        members_.Clear();
        marks_.clear();
    }
    ++generation_;
    emit changed();
    return result;
}

bool GroupList::Mark(int k) const
{
    return k >= 1 && static_cast<size_t>(k) <= marks_.size() && marks_[k - 1];
}

void GroupList::SetMark(int k, bool checked)
{
    if (k < 1 || static_cast<size_t>(k) > marks_.size() || marks_[k - 1] == checked)
        return;  // no signal for nothing: a view echoing its own change stops here
    marks_[k - 1] = checked;
    emit markChanged(k);
}

int GroupList::AddUserEntry(const RecipientRecord& record)
{
    try {
        marks_.reserve(marks_.size() + 1);  // so the mark cannot fail after the entry is in
        const int count = members_.Add(record);
        if (count < 0)
            return count;
        marks_.push_back(MarkFromChk(record.chk));
        emit changed();
        return count;
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "adding a member to the group failed");
        return -1;
    }
}

int GroupList::AddUserEntries(const std::vector<RecipientRecord>& records)
{
    try {
        marks_.reserve(marks_.size() + records.size());
        for (const RecipientRecord& record : records) {
            if (members_.Add(record) < 0)
                break;
            marks_.push_back(MarkFromChk(record.chk));
        }
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "adding members to the group failed");
    }
    // Whatever went in is shown, even after a failure half-way.
    marks_.resize(static_cast<size_t>(members_.Count()), false);
    emit changed();
    return members_.Count();
}

bool GroupList::DeleteUserEntry(int k)
{
    if (!members_.Delete(k))
        return false;
    if (static_cast<size_t>(k) <= marks_.size())
        marks_.erase(marks_.begin() + (k - 1));
    ++generation_;
    emit changed();
    return true;
}

bool GroupList::MoveUserEntry(int from, int to)
{
    if (!members_.Move(from, to))
        return false;
    marks_.resize(static_cast<size_t>(members_.Count()), false);
    const bool mark = marks_[from - 1];
    marks_.erase(marks_.begin() + (from - 1));
    marks_.insert(marks_.begin() + (to - 1), mark);
    ++generation_;
    emit changed();
    return true;
}

void GroupList::ClearUserList()
{
    members_.Clear();
    marks_.clear();
    ++generation_;
    emit changed();
}

void GroupList::RefreshUserEntry(int k)
{
    const RecipientRecord* member = members_.Get(k);
    if (!member)
        return;
    marks_.resize(static_cast<size_t>(members_.Count()), false);
    if (member->chk == 0 || member->chk == 1)
        marks_[k - 1] = MarkFromChk(member->chk);
    emit changed();
}

bool GroupList::SaveUserList()
{
    return file_.Save(members_, marks_);
}

QString GroupList::Caption() const
{
    return FromCp949(group_.Name()) + QLatin1Char('[') + CurrentFile() + QLatin1Char(']');
}

void GroupList::ResetMarks()
{
    marks_.clear();
    marks_.reserve(static_cast<size_t>(members_.Count()));
    for (int k = 1; k <= members_.Count(); ++k)
        marks_.push_back(MarkFromChk(members_.Get(k)->chk));
}

}  // namespace kemsa
