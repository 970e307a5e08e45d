/*
 * Keeps two item views in a stacked widget and shows one at a time: a tree view for the report
 * style and a list view for the three icon styles. setModel gives both views the same model and
 * makes the list view use the tree view's selection model, so the selection and the current item
 * carry across a style change. setViewStyle reconfigures the list view and switches the visible
 * page.
 */
#include "addfiles/ShellListView.h"

#include <QHeaderView>
#include <QListView>
#include <QTreeView>

#include <algorithm>

namespace kx::addfiles {

ShellListView::ShellListView(QWidget* parent)
    : QStackedWidget(parent), report_(new QTreeView(this)), icons_(new QListView(this)) {
  for (QAbstractItemView* v :
       {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icons_)}) {
    // Both views allow multi-row selection and no editing.
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
  }
  report_->setRootIsDecorated(false);
  report_->setItemsExpandable(false);
  report_->setAllColumnsShowFocus(true);
  // Equal rows let the view measure one row instead of asking every row for its size, so only
  // the rows on screen are ever asked for their data.
  report_->setUniformRowHeights(true);
  report_->header()->setSectionsMovable(false);
  report_->header()->setSectionsClickable(true);
  report_->header()->setStretchLastSection(false);
  icons_->setUniformItemSizes(true);
  icons_->setResizeMode(QListView::Adjust);
  // Batched layout places items in groups, so a large folder shows its first items before all of
  // them are laid out.
  icons_->setLayoutMode(QListView::Batched);
  // Only column 0, the name, is shown in the icon styles.
  icons_->setModelColumn(0);
  addWidget(report_);
  addWidget(icons_);
  report_->setAccessibleName(QStringLiteral("Folder contents"));
  icons_->setAccessibleName(QStringLiteral("Folder contents"));
}

void ShellListView::setModel(QAbstractItemModel* model) {
  report_->setModel(model);
  icons_->setModel(model);
  // This must follow both setModel calls: setting a model gives a view a new selection model,
  // which this line replaces with the shared one.
  icons_->setSelectionModel(report_->selectionModel());
  // Starting widths in pixels for the five report columns.
  const int widths[] = {215, 65, 128, 123, 92};
  for (int c = 0; c < 5; ++c)
    report_->setColumnWidth(c, widths[c]);
}

QItemSelectionModel* ShellListView::selectionModel() const {
  return report_->selectionModel();
}

QAbstractItemView* ShellListView::view() const {
  return style_ == ViewStyle::Report ? static_cast<QAbstractItemView*>(report_)
                                     : static_cast<QAbstractItemView*>(icons_);
}

void ShellListView::setViewStyle(ViewStyle style) {
  style_ = style;
  switch (style) {
  case ViewStyle::Report:
    // The report style returns here, before any of the list view's settings are touched.
    setCurrentWidget(report_);
    return;
  case ViewStyle::LargeIcons:
    icons_->setViewMode(QListView::IconMode);
    icons_->setIconSize(QSize(32, 32));
    icons_->setGridSize(QSize(96, 72));
    break;
  case ViewStyle::SmallIcons:
    icons_->setViewMode(QListView::ListMode);
    icons_->setFlow(QListView::LeftToRight);
    icons_->setWrapping(true);
    icons_->setIconSize(QSize(16, 16));
    icons_->setGridSize(QSize(160, 22));
    break;
  case ViewStyle::List:
    icons_->setViewMode(QListView::ListMode);
    icons_->setFlow(QListView::TopToBottom);
    icons_->setWrapping(true);
    icons_->setIconSize(QSize(16, 16));
    icons_->setGridSize(QSize(200, 22));
    break;
  }
  setCurrentWidget(icons_);
}

QList<int> ShellListView::selectedRows() const {
  QList<int> rows;
  // With whole-row selection each row gives one index per column; keeping column 0 counts each row
  // once, and sorting gives list order. For example, selecting row 5 and then row 2 yields {2, 5}.
  for (const QModelIndex& i : selectionModel()->selectedIndexes())
    if (i.column() == 0)
      rows << i.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

} // namespace kx::addfiles
