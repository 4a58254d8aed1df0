// The main list of the address book as a list model: the one source of every
// view of it (the main window's drop-down, the setup dialog's list). An entry
// is known by its identity, the address of its record, which survives moves,
// other entries' deletions and the commit of an edited copy; a row number is
// only where it is now.
#pragma once

#include "recipients/record.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kemsa {

class MainListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The entry's identity (a const RecipientRecord* as quintptr) under this role.
    static constexpr int EntryRole = Qt::UserRole + 1;

    // `exeDir`: the application folder, from which a group's relative file
    // is read for its member count.
    explicit MainListModel(QString exeDir, QObject* parent = nullptr);
    ~MainListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Positions are 1-based, as in the list files.
    int Count() const { return list_.Count(); }
    const RecipientRecord* Get(int k) const { return list_.Get(k); }
    RecipientRecord* Get(int k) { return list_.Get(k); }
    int IndexOf(const RecipientRecord* entry) const { return list_.IndexOf(entry); }
    const RecipientList& List() const { return list_; }
    // The row of `entry` for a view (-1 when it is not in the list).
    int RowOf(const RecipientRecord* entry) const { return IndexOf(entry) - 1; }
    static const RecipientRecord* EntryAt(const QModelIndex& index);

    // The file's entries replace the list (see LoadMainList for the result).
    int Load(const QString& path);
    // Appends a copy; returns the new count (-1 when it could not be stored).
    int Add(const RecipientRecord& record);
    bool Delete(int k);
    bool Move(int from, int to);
    void Clear();
    // Entry k was edited in place: its line is drawn again.
    void EntryChanged(int k);
    // The member count of every group stored in `file` (a path as the list
    // window resolved it) is read again.
    void GroupFileChanged(const QString& file);

    // Counts the changes that move or remove entries (load, delete, move,
    // clear, commit): a position or handle taken before is stale once it differs.
    uint64_t Generation() const { return generation_; }

    // A copy to edit: the same entries, each remembering which entry of this
    // list it was made from. Edits of the copy leave this list alone.
    void CopyFrom(const MainListModel& source);
    // Takes the entries of an edited copy of this list, in the copy's order:
    // an entry the copy was made from keeps its identity (with the copy's
    // texts), entries the copy dropped go, the copy's new entries come in.
    void Commit(const MainListModel& copy);

private:
    QString LineText(const RecipientRecord& record) const;
    void Reset(const std::function<void()>& change);

    QString exeDir_;
    RecipientList list_;
    QStringList lines_;  // the line of every entry, made once per change
    // For a copy: the entry of the source list each row was made from (null
    // for entries added to the copy); empty for a list that is no copy.
    std::vector<const RecipientRecord*> origins_;
    const MainListModel* source_ = nullptr;  // the list a copy was made from
    uint64_t sourceGeneration_ = 0;          // and its generation then
    uint64_t generation_ = 0;
};

}  // namespace kemsa
