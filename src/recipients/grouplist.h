// The user list of one group, as the recipient list windows hold it: the
// members, the mark shown for each, and the file they came from. The windows
// draw it and forward the user's edits; they never touch the file themselves.
#pragma once

#include "recipients/listfiles.h"
#include "recipients/record.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kemsa {

class GroupList : public QObject {
    Q_OBJECT
public:
    explicit GroupList(QString exeDir, QObject* parent = nullptr);

    struct OpenResult {
        bool fileExisted = false;  // false: the window beeps; the list is empty
        QString file;              // the file the list is bound to
    };
    // Binds to the user-list file of `group` (main-list `position`, 0 when the
    // list does not belong to the setup dialog) and loads its members. A
    // relative stored path is taken from the application folder.
    OpenResult OpenGroup(int position, const RecipientRecord& group);

    // The members and their marks (mark k-1 belongs to member k).
    const RecipientList& Members() const { return members_; }
    RecipientList& Members() { return members_; }
    const std::vector<bool>& Marks() const { return marks_; }
    bool Mark(int k) const;
    void SetMark(int k, bool checked);

    int AddUserEntry(const RecipientRecord& record);  // the new count; its mark follows `chk`
    // Appends all of `records` with one change signal (an import of
    // thousands redraws its views once); the new count.
    int AddUserEntries(const std::vector<RecipientRecord>& records);
    bool DeleteUserEntry(int k);
    bool MoveUserEntry(int from, int to);  // the mark moves with its member
    void ClearUserList();
    // Member k was edited in place: its mark follows its `chk` again when that is 0 or 1.
    void RefreshUserEntry(int k);

    // Writes the members with their marks to the bound file (nothing for an
    // empty list). False when the file could not be written; Error() says why.
    bool SaveUserList();
    QString Error() const { return file_.Error(); }

    const QString& CurrentFile() const { return file_.CurrentFile(); }
    const QString& ExeDir() const { return exeDir_; }
    int MainListPosition() const { return position_; }
    const RecipientRecord& Group() const { return group_; }
    // Counts the changes that move or remove members (open, delete, move,
    // clear): a position or handle taken before is stale once it differs.
    uint64_t Generation() const { return generation_; }

    // "name[file]", the caption of the window that shows the list.
    QString Caption() const;

signals:
    // The members or their order changed.
    void changed();
    // The mark of member k changed.
    void markChanged(int k);

private:
    void ResetMarks();

    QString exeDir_;
    UserListFile file_;
    RecipientList members_;
    std::vector<bool> marks_;
    RecipientRecord group_;
    int position_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace kemsa
