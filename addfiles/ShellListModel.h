#pragma once
// The rows of the add-files browser's list: a virtual list over the FolderListing. It holds no
// texts of its own; the view asks for the rows it shows, and a row's details are fetched the
// first time the view asks for more than its name.

#include "addfiles/FolderListing.h"

#include <QAbstractTableModel>

namespace kx::addfiles {

class ShellListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  ShellListModel(FolderListing& listing, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                     int role) override;
  // Type-ahead: the view's keyboard search lands here.
  QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                        Qt::MatchFlags flags) const override;

  // The listing changed as a whole (new folder, new order): the view forgets its rows.
  void beginChange() { beginResetModel(); }
  void endChange() { endResetModel(); }

private:
  FolderListing& listing_;
  QString captions_[5];
};

} // namespace kx::addfiles
