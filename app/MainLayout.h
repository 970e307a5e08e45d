// The main window's layout from one run to the next: its bounds, window state, list font and
// column widths, stored on every closing and applied once at start-up.
#pragma once

#include "settings_store/SettingsStore.h"

#include <QString>

#include <functional>
#include <optional>

class QMainWindow;
class QTreeView;

namespace kx::app {

// A stored bound that passes its test against the screen's extent: greater than 0 and below
// `limit`, or up to `limit` itself when `limitAllowed`. Nothing when it fails or is absent.
std::optional<int> AcceptedBound(std::optional<int> stored, int limit, bool limitAllowed);

class MainLayout {
public:
  // Sets the main list's auto-size flag; applies the stored column widths.
  using SetAutoSize = std::function<void(bool on)>;
  using ApplyColumnWidths = std::function<void()>;

  MainLayout(const settings_store::SettingsStore& settings, QMainWindow& window, QTreeView& list);

  // On closing: bounds (normal state only), the state ("wsMaximized" or empty), and the six
  // column widths unless the list sizes its columns itself.
  void SaveMainWindowLayout(bool autoSize) const;
  // On closing, after the layout: the program folder as RootDir.
  void WriteRootDir(const QString& programFolder) const;

  // At start-up: the settings window, made and never shown, gives the position policy, the
  // font and the auto-size flag; then the font, the state or bounds, and the column widths.
  // A stored number that is not a number ends the loading with its message.
  void LoadMainWindowLayout(const SetAutoSize& setAutoSize,
                            const ApplyColumnWidths& applyColumnWidths) const;

private:
  void Load(const SetAutoSize& setAutoSize, const ApplyColumnWidths& applyColumnWidths) const;

  const settings_store::SettingsStore& settings_;
  QMainWindow& window_;
  QTreeView& list_;
};

} // namespace kx::app
