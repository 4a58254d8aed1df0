/*
 * Keeps the main list and one cached display line per entry in step, and wraps every change in the
 * model's begin/end notifications so views redraw at the right moment. Reset runs a change inside
 * a model reset and rebuilds every line afterwards; Add, Delete and Move instead update list_,
 * lines_ and origins_ together, row by row. CopyFrom makes an edit copy that records, for each
 * row, the address of the source entry and the source's generation at that time. Commit trusts
 * those addresses only while that generation still matches, so a committed entry keeps its
 * address.
 */
#include "recipients/mainlistmodel.h"

#include "core/codepage.h"
#include "recipients/displaytext.h"
#include "recipients/listfiles.h"

#include <QFileInfo>

#include <algorithm>

#include <unordered_map>
#include <utility>

namespace kemsa {

MainListModel::MainListModel(QString exeDir, QObject* parent)
    : QAbstractListModel(parent), exeDir_(std::move(exeDir))
{
}

MainListModel::~MainListModel() = default;

int MainListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has children, and it has one row per entry.
    return parent.isValid() ? 0 : list_.Count();
}

QVariant MainListModel::data(const QModelIndex& index, int role) const
{
    // lines_ is rebuilt with every change to list_, so this only guards rows a view asks for out
    // of range.
    if (!index.isValid() || index.row() >= lines_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return lines_.at(index.row());
    case EntryRole:
        // Row r is list position r + 1, so row 0 gives Get(1); EntryAt turns the number back into
        // the pointer.
        return QVariant::fromValue(reinterpret_cast<quintptr>(list_.Get(index.row() + 1)));
    default:
        return {};
    }
}

const RecipientRecord* MainListModel::EntryAt(const QModelIndex& index)
{
    // An invalid index makes data return an empty QVariant, which converts to 0 and so gives
    // nullptr.
    return reinterpret_cast<const RecipientRecord*>(index.data(EntryRole).value<quintptr>());
}

QString MainListModel::LineText(const RecipientRecord& record) const
{
    return FromCp949(MainLineText(record, exeDir_));
}

void MainListModel::Reset(const std::function<void()>& change)
{
    // The change runs between begin and end so a view never reads a half-changed list; the lines
    // are rebuilt only after it, so they match the new list.
    beginResetModel();
    change();
    lines_.clear();
    lines_.reserve(list_.Count());
    for (int k = 1; k <= list_.Count(); ++k)
        lines_ << LineText(*list_.Get(k));
    ++generation_;
    endResetModel();
}

int MainListModel::Load(const QString& path)
{
    int loaded = 0;
    Reset([&] {
        loaded = LoadMainList(list_, path);
        origins_.clear();
        source_ = nullptr;
    });
    return loaded;
}

int MainListModel::Add(const RecipientRecord& record)
{
    // The new entry's row is the old count; when list_.Add fails (-1), count is not above row and
    // lines_ and origins_ are left as they were.
    const int row = list_.Count();
    beginInsertRows(QModelIndex(), row, row);
    const int count = list_.Add(record);
    if (count > row) {
        lines_.insert(row, LineText(*list_.Get(count)));
        // In a copy, an added entry has no source entry: the null keeps origins_ one slot per row.
        if (source_)
            origins_.push_back(nullptr);
    }
    endInsertRows();
    return count;
}

bool MainListModel::Delete(int k)
{
    // Get returns null for k below 1 or above Count, so a bad position changes nothing.
    if (!list_.Get(k))
        return false;
    beginRemoveRows(QModelIndex(), k - 1, k - 1);
    list_.Delete(k);
    lines_.removeAt(k - 1);
    // origins_ is empty outside a copy, so the erase runs only when it covers row k.
    if (static_cast<size_t>(k) <= origins_.size())
        origins_.erase(origins_.begin() + (k - 1));
    ++generation_;
    endRemoveRows();
    return true;
}

bool MainListModel::Move(int from, int to)
{
    if (!list_.Get(from) || !list_.Get(to))
        return false;
    if (from == to)
        return true;
    // A view's destination is the row the entry goes before, counted before the move.
    const int destination = to > from ? to : to - 1;
    beginMoveRows(QModelIndex(), from - 1, from - 1, QModelIndex(), destination);
    list_.Move(from, to);
    lines_.move(from - 1, to - 1);
    // Erasing and reinserting at to - 1 mirrors the rotation RecipientList::Move does, keeping
    // each origin on its row.
    if (static_cast<size_t>(std::max(from, to)) <= origins_.size()) {
        const RecipientRecord* origin = origins_[from - 1];
        origins_.erase(origins_.begin() + (from - 1));
        origins_.insert(origins_.begin() + (to - 1), origin);
    }
    ++generation_;
    endMoveRows();
    return true;
}

void MainListModel::Clear()
{
    Reset([&] {
        list_.Clear();
        origins_.clear();
    });
}

void MainListModel::EntryChanged(int k)
{
    const RecipientRecord* entry = list_.Get(k);
    if (!entry)
        return;
    // Only this line is rebuilt; generation_ stays, since no entry moved or went.
    lines_[k - 1] = LineText(*entry);
    const QModelIndex at = index(k - 1);
    emit dataChanged(at, at);
}

void MainListModel::GroupFileChanged(const QString& file)
{
    // Both sides are made absolute, so a stored relative path and the window's resolved path for
    // the same file compare equal.
    const QString changed = QFileInfo(file).absoluteFilePath();
    for (int k = 1; k <= list_.Count(); ++k) {
        const RecipientRecord& entry = *list_.Get(k);
        if (entry.att == kKindGroup &&
            QFileInfo(StoredPathToFile(entry.Info(), exeDir_)).absoluteFilePath() == changed)
            EntryChanged(k);
    }
}

void MainListModel::CopyFrom(const MainListModel& source)
{
    Reset([&] {
        // Taking the source's exeDir_ makes group lines resolve their files the same way;
        // assigning list_ copies every record into new allocations, which is why origins_ keeps
        // the source's addresses.
        exeDir_ = source.exeDir_;
        list_ = source.list_;
        origins_.clear();
        origins_.reserve(source.list_.Count());
        for (int k = 1; k <= source.list_.Count(); ++k)
            origins_.push_back(source.list_.Get(k));
        source_ = &source;
        // If the source later loads, deletes, moves, clears or commits, its generation moves on
        // and Commit ignores these origins.
        sourceGeneration_ = source.generation_;
    });
}

void MainListModel::Commit(const MainListModel& copy)
{
    // The copy's memory of where its entries came from holds only while this
    // list is as it was when the copy was made; otherwise every entry is new.
    const bool originsHold = copy.source_ == this && copy.sourceGeneration_ == generation_;
    Reset([&] {
        // Maps each current record's address to its ownership, so an origin found in the copy can
        // reclaim that very record.
        std::unordered_map<const RecipientRecord*, std::unique_ptr<RecipientRecord>> own;
        for (auto& entry : list_.Release())
            own.emplace(entry.get(), std::move(entry));
        std::vector<std::unique_ptr<RecipientRecord>> next;
        next.reserve(copy.list_.Count());
        for (int k = 1; k <= copy.list_.Count(); ++k) {
            const RecipientRecord& edited = *copy.list_.Get(k);
            const RecipientRecord* origin =
                originsHold && static_cast<size_t>(k) <= copy.origins_.size() ? copy.origins_[k - 1]
                                                                              : nullptr;
            const auto kept = origin ? own.find(origin) : own.end();
            // A slot already moved into next is null, so a second row naming the same origin gets
            // a new record.
            if (kept != own.end() && kept->second) {
                *kept->second = edited;
                next.push_back(std::move(kept->second));
            } else {
                next.push_back(std::make_unique<RecipientRecord>(edited));
            }
        }
        // Records the copy dropped stay in own and are destroyed when it goes out of scope at the
        // end of this change.
        list_.Assign(std::move(next));
        origins_.clear();
    });
}

}  // namespace kemsa
