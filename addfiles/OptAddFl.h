#pragma once
// The add-options window "options before adding files": shown instead of the add-files browser
// when the paths to add came from a drop or from the shell. It starts from the choices the
// browser last saved (it never writes them), and OK applies its three choices to the zip
// options. Its answer is the caller's go-on flag, which outlives the window.

#include "addfiles/AddOptions.h"
#include "engine/EngineCallbacks.h"
#include "engine/ZipOptions.h"
#include "settings_store/SettingsStore.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
namespace Ui {
class TOptionsOfPopupAdd;
}

class TOptionsOfPopupAdd : public QDialog {
  Q_OBJECT

public:
  // `owner` also owns the comment window that "Comment" opens.
  TOptionsOfPopupAdd(QWidget* owner, kx::engine::ZipOptionStore& options,
                     kx::engine::EngineCallbacks& callbacks,
                     const kx::settings_store::SettingsStore& settings,
                     kx::addfiles::GoOnFlag& goOn);
  ~TOptionsOfPopupAdd() override;

  QCheckBox* chAddWithDir() const;
  QCheckBox* chOverwriteWithNew() const;
  QComboBox* cbCompressRatio() const;
  QPushButton* btnComment() const;
  QPushButton* btnOK() const;
  QPushButton* btnCancel() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormCreate();
  void btnOKClick();
  void btnCancelClick();
  void btnCommentClick();

  std::unique_ptr<Ui::TOptionsOfPopupAdd> ui;
  QWidget* owner_;
  kx::engine::ZipOptionStore& options_;
  kx::engine::EngineCallbacks& callbacks_;
  const kx::settings_store::SettingsStore& settings_;
  kx::addfiles::GoOnFlag& goOn_;
};
