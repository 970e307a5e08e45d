#pragma once
// The add-files browser's list control in its four view styles: report (columns) in a tree view,
// large icons, small icons and list in a list view. Both views show the same model and share one
// selection, so switching styles keeps what the user selected.

#include <QStackedWidget>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QTreeView;

namespace kx::addfiles {

enum class ViewStyle { LargeIcons, SmallIcons, List, Report };

class ShellListView : public QStackedWidget {
  Q_OBJECT
public:
  explicit ShellListView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model);
  QItemSelectionModel* selectionModel() const;

  void setViewStyle(ViewStyle style);
  ViewStyle viewStyle() const { return style_; }

  // The view in use, and both views (for event filters).
  QAbstractItemView* view() const;
  QTreeView* report() const { return report_; }
  QListView* icons() const { return icons_; }

  // Rows in list order whose items are selected.
  QList<int> selectedRows() const;

private:
  QTreeView* report_;
  QListView* icons_;
  ViewStyle style_ = ViewStyle::Report;
};

} // namespace kx::addfiles
