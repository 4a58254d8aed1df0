// The members of one group with their marks, as a checkable list model: the
// main window's check list shows the group that is the send target through
// it, and a tick set in the view is the mark the send reads.
#pragma once

#include <QAbstractListModel>

namespace kemsa {

class GroupList;

class GroupMembersModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit GroupMembersModel(QObject* parent = nullptr);

    // Shows `group` (null: no members); a group that goes is let go of.
    void SetGroup(GroupList* group);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void Reset();

    GroupList* group_ = nullptr;
    QMetaObject::Connection changed_, mark_, gone_;
};

}  // namespace kemsa
