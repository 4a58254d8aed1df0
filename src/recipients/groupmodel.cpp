/*
 * Shows a GroupList's members as a checkable list model. SetGroup binds to one group and relays
 * its signals: changed resets the whole model, markChanged refreshes a single row's check state,
 * and destroyed unbinds it. View rows count from 0 and group positions from 1, so row r is member
 * r+1.
 */
#include "recipients/groupmodel.h"

#include "core/codepage.h"
#include "recipients/displaytext.h"
#include "recipients/grouplist.h"

namespace kemsa {

GroupMembersModel::GroupMembersModel(QObject* parent) : QAbstractListModel(parent) {}

void GroupMembersModel::SetGroup(GroupList* group)
{
    beginResetModel();
    // The previous group's connections are cut first so its later signals cannot reach this model.
    disconnect(changed_);
    disconnect(mark_);
    disconnect(gone_);
    group_ = group;
    if (group_) {
        changed_ = connect(group_, &GroupList::changed, this, &GroupMembersModel::Reset);
        // k counts from 1: a mark change on member 3 refreshes row 2.
        mark_ = connect(group_, &GroupList::markChanged, this, [this](int k) {
            const QModelIndex at = index(k - 1);
            emit dataChanged(at, at, {Qt::CheckStateRole});
        });
        // Unbinds when the group is deleted, so group_ never points at a freed object.
        gone_ = connect(group_, &QObject::destroyed, this, [this] { SetGroup(nullptr); });
    }
    endResetModel();
}

void GroupMembersModel::Reset()
{
    // The group tells after the fact that its members changed: the views
    // drop what they knew and ask again.
    beginResetModel();
    endResetModel();
}

int GroupMembersModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !group_ ? 0 : group_->Members().Count();
}

QVariant GroupMembersModel::data(const QModelIndex& index, int role) const
{
    if (!group_ || !index.isValid())
        return {};
    const RecipientRecord* member = group_->Members().Get(index.row() + 1);
    if (!member)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return FromCp949(UserLineText(*member));
    case Qt::CheckStateRole:
        return group_->Mark(index.row() + 1) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool GroupMembersModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!group_ || !index.isValid() || role != Qt::CheckStateRole)
        return false;
    // The row is not redrawn here; SetMark's markChanged signal triggers that.
    group_->SetMark(index.row() + 1, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags GroupMembersModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

}  // namespace kemsa
