/*
 * Persists the main window's placement through the settings store under `SettingsRoot`. Saving
 * writes the bounds (normal state only), the state text and, unless auto-size is on, the six
 * column widths. Loading takes its policy, font and auto-size choice from a settings window that
 * is never shown. It then applies the font, then maximizes or restores bounds that pass
 * `AcceptedBound`, and finally lays out a hidden window so the column widths can be applied
 * against a real list width. A settings error stops loading at that step and is shown in an error
 * box.
 */
#include "app/MainLayout.h"

#include "platform/dialogs/Dialogs.h"
#include "settings/TfrmSettings.h"
#include "settings_store/RegistryNames.h"

#include <QHeaderView>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QTreeView>

namespace kx::app {
namespace names = settings_store::names;

namespace {

const char* const kWidthNames[6] = {names::WidthName,  names::WidthModified, names::WidthSize,
                                    names::WidthRatio, names::WidthPacked,   names::WidthPath};

} // namespace

// With `limit` 1080: 500 passes; 1080 passes only when `limitAllowed`; 0, -5, 1081 and a missing
// value all give nothing.
std::optional<int> AcceptedBound(std::optional<int> stored, int limit, bool limitAllowed) {
  if (!stored || *stored <= 0 || *stored > limit || (*stored == limit && !limitAllowed))
    return std::nullopt;
  return stored;
}

MainLayout::MainLayout(const settings_store::SettingsStore& settings, QMainWindow& window,
                       QTreeView& list)
    : settings_(settings), window_(window), list_(list) {}

void MainLayout::SaveMainWindowLayout(bool autoSize) const {
  const auto write = [this](const char* name, const QString& text) {
    settings_.WriteIniToReg(names::SettingsRoot, name, text.toStdString());
  };
  // The widths are read first but written last, and only when the list does not size its columns
  // itself.
  int widths[6];
  for (int c = 0; c < 6; ++c)
    widths[c] = list_.header()->sectionSize(c);
  // A minimized window writes neither bounds nor state: the old bounds stay stored, and the empty
  // state means the next start is not maximized.
  QString state;
  if (window_.isMaximized()) {
    state = QString::fromLatin1(names::StateMaximized);
  } else if (!window_.isMinimized()) {
    write(names::MainTop, QString::number(window_.y()));
    write(names::MainLeft, QString::number(window_.x()));
    write(names::MainWidth, QString::number(window_.width()));
    write(names::MainHeight, QString::number(window_.height()));
  }
  write(names::MainWindowState, state);
  if (autoSize)
    return;
  for (int c = 0; c < 6; ++c)
    write(kWidthNames[c], QString::number(widths[c]));
}

void MainLayout::WriteRootDir(const QString& programFolder) const {
  settings_.WriteIniToReg(names::SettingsRoot, names::RootDir, programFolder.toStdString());
}

void MainLayout::LoadMainWindowLayout(const SetAutoSize& setAutoSize,
                                      const ApplyColumnWidths& applyColumnWidths) const {
  // Only settings errors are caught; steps already applied before the throw stay in effect, and
  // any other error goes on to the caller.
  try {
    Load(setAutoSize, applyColumnWidths);
  } catch (const settings_store::SettingsError& error) {
    dialogs::errorBox(QString::fromUtf8(error.what()));
  }
}

void MainLayout::Load(const SetAutoSize& setAutoSize,
                      const ApplyColumnWidths& applyColumnWidths) const {
  TfrmSettings::StartupChoices choices;
  {
    // The settings window is given a no-op auto-size callback and no shell paths, and it is
    // destroyed at the end of this block, before the main window is changed.
    TfrmSettings hidden(settings_, list_, [](bool) {}, {});
    choices = hidden.startupChoices();
  }
  setAutoSize(choices.autoSize);

  QFont font = list_.font();
  if (!choices.fontName.isEmpty())
    font.setFamily(choices.fontName);
  if (!choices.fontSize.isEmpty()) {
    // A size of nothing or less cannot be shown; the list keeps its own.
    if (const int points = settings_store::StrToInt(choices.fontSize.toStdString()); points > 0)
      font.setPointSize(points);
  }
  list_.setFont(font);

  // Maximized only when the stored text equals the maximized state name and the user chose to keep
  // the last position; otherwise the stored bounds are used.
  const bool maximized = settings_.ReadIniFromReg(names::SettingsRoot, names::MainWindowState) ==
                         names::StateMaximized;
  if (maximized && choices.lastPosition) {
    window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
  } else {
    const QScreen* screen = window_.screen();
    // With no screen the extent is an invalid size of -1 by -1, so every stored bound fails
    // `AcceptedBound` and the current geometry stays.
    const QSize extent = screen ? screen->size() : QSize();
    const auto read = [this](const char* name) {
      return settings_.ReadIntFromReg(names::SettingsRoot, name);
    };
    QRect bounds = window_.geometry();
    QPoint at = window_.pos();
    // Top is checked against the screen height and left against its width; a position equal to the
    // limit is refused, while a size equal to it is allowed.
    if (const auto top = AcceptedBound(read(names::MainTop), extent.height(), false))
      at.setY(*top);
    if (const auto left = AcceptedBound(read(names::MainLeft), extent.width(), false))
      at.setX(*left);
    if (const auto width = AcceptedBound(read(names::MainWidth), extent.width(), true))
      bounds.setWidth(*width);
    if (const auto height = AcceptedBound(read(names::MainHeight), extent.height(), true))
      bounds.setHeight(*height);
    window_.resize(bounds.size());
    window_.move(at);
  }
  if (!choices.autoSize) {
    // The widths are tested against the list's own width, which an unshown window has not
    // laid out yet: lay out each level from the window down to the list.
    if (!window_.isVisible()) {
      QList<QWidget*> levels;
      // Walks up from the list's parent to the window itself, prepending each level, so layouts
      // run outermost first.
      for (QWidget* w = list_.parentWidget(); w; w = w == &window_ ? nullptr : w->parentWidget())
        levels.prepend(w);
      for (QWidget* w : levels)
        if (QLayout* layout = w->layout())
          layout->setGeometry(w->rect());
    }
    applyColumnWidths();
  }
}

} // namespace kx::app
