// The settings window: where the main window opens, the main list's font and column sizing,
// and the two shell integrations (context menu, ".zip" association). Shown modally from the
// main window's "Settings" item; also made hidden at start-up so the layout can read the
// stored settings through its controls.
//
// The window reaches the main window only through what it is given: the settings store, the
// main list (for its font), the switch of the list's column auto-sizing, and the program's
// paths that the ".zip" association and the context-menu registration name.
#pragma once

#include "settings/ContextMenuRegistration.h"
#include "settings_store/SettingsStore.h"

#include <QDialog>
#include <QFont>

#include <functional>
#include <optional>

namespace Ui {
class TfrmSettings;
}

class TfrmSettings : public QDialog {
  Q_OBJECT

public:
  // Sets the main list's auto-size flag and lets the list re-lay its columns.
  using ApplyAutoSize = std::function<void(bool on)>;

  TfrmSettings(const kx::settings_store::SettingsStore& settings, QWidget& mainList,
               ApplyAutoSize applyAutoSize, kx::settings::ShellPaths shellPaths,
               QWidget* parent = nullptr);
  ~TfrmSettings() override;

  Ui::TfrmSettings& ui() const { return *ui_; }

  // What the main window's layout reads from the controls at start-up, the window unshown.
  struct StartupChoices {
    bool lastPosition = true; // "Last position" selected
    QString fontName;         // edFontName
    QString fontSize;         // edFontSize
    bool autoSize = false;    // chkAutoSize
  };
  StartupChoices startupChoices() const;

public slots:
  void btnFontsClick();
  void btnApplyMiscClick();
  void btnOKMiscClick();
  void btnMainListApplyClick();
  void btnMainListOKClick();
  void chkAssociateMouseUp();
  void chkContextMenuMouseUp();

private:
  void FormCreate();
  void LoadSettings();
  void SaveSettings();

  Ui::TfrmSettings* ui_;
  const kx::settings_store::SettingsStore& settings_;
  QWidget& mainList_;
  ApplyAutoSize applyAutoSize_;
  kx::settings::ShellPaths shellPaths_;
  std::optional<QFont> chosenFont_; // confirmed in the font chooser during this showing
};
