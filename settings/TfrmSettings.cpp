/*
 * Implements the settings dialog. On construction it wires the page buttons, hides unused controls
 * and loads stored values into the controls; Apply and OK write them back under the settings root.
 * The two shell check boxes act at once through the association and context-menu functions, not on
 * saving. A font chosen in the chooser is held until saving and then applied to the main list.
 */
#include "settings/TfrmSettings.h"

#include "platform/dialogs/Dialogs.h"
#include "settings/Association.h"
#include "settings_store/RegistryNames.h"
#include "ui_TfrmSettings.h"

#include <QApplication>
#include <QScreen>

namespace names = kx::settings_store::names;

namespace {

QString text(const std::string& s) {
  return QString::fromStdString(s);
}

} // namespace

TfrmSettings::TfrmSettings(const kx::settings_store::SettingsStore& settings, QWidget& mainList,
                           ApplyAutoSize applyAutoSize, kx::settings::ShellPaths shellPaths,
                           QWidget* parent)
    : QDialog(parent), ui_(new Ui::TfrmSettings), settings_(settings), mainList_(mainList),
      applyAutoSize_(std::move(applyAutoSize)), shellPaths_(std::move(shellPaths)) {
  // setupUi must run first, because every connect below and FormCreate use the widgets it creates.
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The language list has a single entry and is never offered.
  ui_->cbLanguageFiles->setVisible(false);
  // The window's own OK lies under the pages; each page has its own buttons.
  ui_->btnOK->setVisible(false);
  // Commands that may show a modal window start after the press has returned, so a press made
  // over the accessibility bus is answered at once.
  connect(ui_->btnFonts, &QPushButton::clicked, this, &TfrmSettings::btnFontsClick,
          Qt::QueuedConnection);
  connect(ui_->btnApplyMisc, &QPushButton::clicked, this, &TfrmSettings::btnApplyMiscClick);
  connect(ui_->btnOKMisc, &QPushButton::clicked, this, &TfrmSettings::btnOKMiscClick);
  connect(ui_->btnMainListApply, &QPushButton::clicked, this, &TfrmSettings::btnMainListApplyClick);
  connect(ui_->btnMainListOK, &QPushButton::clicked, this, &TfrmSettings::btnMainListOKClick);
  for (QPushButton* b : {ui_->btnCancelMisc, ui_->btnMainListCancel})
    connect(b, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->btnOK, &QPushButton::clicked, this, &QDialog::close);
  // Takes effect at once, after the box has toggled.
  connect(ui_->chkAssociate, &QCheckBox::clicked, this, &TfrmSettings::chkAssociateMouseUp,
          Qt::QueuedConnection);
  connect(ui_->chkContextMenu, &QCheckBox::clicked, this, &TfrmSettings::chkContextMenuMouseUp,
          Qt::QueuedConnection);
  FormCreate();
}

TfrmSettings::~TfrmSettings() {
  delete ui_;
}

void TfrmSettings::FormCreate() {
  setWindowIcon(QApplication::windowIcon());
  ui_->cbLanguageFiles->setEditText(QString());
  ui_->PageControl1->setCurrentWidget(ui_->tabMisc);
  // At 96 dots per inch or less the window takes this fixed size; a stored size read by
  // LoadSettings may replace it.
  if (const QScreen* s = screen(); s && s->logicalDotsPerInch() <= 96)
    resize(417, 359);
  ui_->cbLanguageFiles->addItem(QStringLiteral("English(Preset)"));
  // Set before LoadSettings, so an error while loading still leaves this box correct.
  ui_->chkAssociate->setChecked(kx::settings::IsAssociationInPlace(settings_.registry()));
  // A stored number that is not a number ends the loading; what came before it stays.
  try {
    LoadSettings();
  } catch (const kx::settings_store::SettingsError& error) {
    kx::dialogs::errorBox(QString::fromUtf8(error.what()));
  }
}

void TfrmSettings::LoadSettings() {
  // Without a screen the size is QSize(), whose width and height are -1, so no stored size passes
  // the checks below.
  const QSize screenSize = screen() ? screen()->size() : QSize();
  // A stored width is used only when it is above 10 and below the screen width; e.g. 500 on a
  // 1920-wide screen is taken, 5 is not. The height keeps its current value.
  if (const auto w = settings_.ReadIntFromReg(names::SettingsRoot, names::SettingsWidth);
      w && *w > 10 && *w < screenSize.width())
    resize(*w, height());
  if (const auto h = settings_.ReadIntFromReg(names::SettingsRoot, names::SettingsHeight);
      h && *h > 10 && *h < screenSize.height())
    resize(width(), *h);
  // An absent (empty) value counts as checked, since only "0" unchecks.
  ui_->chkContextMenu->setChecked(
      settings_.ReadIniFromReg(names::SettingsRoot, names::CheckContextMenu) != names::Off);
  if (const auto r = settings_.ReadIntFromReg(names::SettingsRoot, names::RadioBtnMainScreen)) {
    // The number is kept as a signed 8-bit value, as the radio buttons' tags are.
    const int tag = static_cast<qint8>(*r);
    for (QRadioButton* b : {ui_->rbLast, ui_->rbNormal})
      if (b->property("tag").toInt() == tag) {
        b->setChecked(true);
        break;
      }
  }
  if (const auto name = settings_.ReadIniFromReg(names::SettingsRoot, names::MainListFontName);
      !name.empty())
    ui_->edFontName->setText(text(name));
  if (const auto size = settings_.ReadIniFromReg(names::SettingsRoot, names::MainListFontSize);
      !size.empty())
    ui_->edFontSize->setText(text(size));
  ui_->chkAutoSize->setChecked(
      settings_.ReadIniFromReg(names::SettingsRoot, names::CheckAutoSize) == names::On);
}

TfrmSettings::StartupChoices TfrmSettings::startupChoices() const {
  return {ui_->rbLast->isChecked(), ui_->edFontName->text(), ui_->edFontSize->text(),
          ui_->chkAutoSize->isChecked()};
}

void TfrmSettings::btnFontsClick() {
  // The chooser opens on its own font, not on the list's.
  QFont font(QStringLiteral("MS Sans Serif"));
  // Cancelling the chooser changes nothing, not even a font chosen earlier in this showing.
  if (!kx::dialogs::current().chooseFont(font))
    return;
  chosenFont_ = font;
  ui_->edFontName->setText(font.family());
  ui_->edFontSize->setText(QString::number(qRound(font.pointSizeF())));
}

void TfrmSettings::SaveSettings() {
  const auto write = [this](const char* name, const QString& value) {
    settings_.WriteIniToReg(names::SettingsRoot, name, value.toStdString());
  };
  QString tag = QStringLiteral("0");
  for (QRadioButton* b : {ui_->rbLast, ui_->rbNormal})
    if (b->isChecked())
      tag = QString::number(b->property("tag").toInt());
  write(names::RadioBtnMainScreen, tag);
  write(names::MainListFontName, ui_->edFontName->text());
  write(names::MainListFontSize, ui_->edFontSize->text());
  write(names::SettingsWidth, QString::number(width()));
  write(names::SettingsHeight, QString::number(height()));
  // The font goes to the main list only if one was confirmed in the chooser; typing a name or size
  // into the edit boxes only stores the text.
  if (chosenFont_)
    mainList_.setFont(*chosenFont_);
  write(names::CheckAutoSize, ui_->chkAutoSize->isChecked() ? names::On : names::Off);
}

void TfrmSettings::btnApplyMiscClick() {
  SaveSettings();
}

void TfrmSettings::btnOKMiscClick() {
  SaveSettings();
  accept();
}

void TfrmSettings::btnMainListApplyClick() {
  // The list is told about auto-size before saving, which then stores the same box state.
  applyAutoSize_(ui_->chkAutoSize->isChecked());
  SaveSettings();
}

void TfrmSettings::chkAssociateMouseUp() {
  if (ui_->chkAssociate->isChecked())
    kx::settings::RegisterZipAssociation(settings_, shellPaths_.programFile);
  else
    kx::settings::ClearZipAssociation(settings_.registry());
}

void TfrmSettings::chkContextMenuMouseUp() {
  const bool checked = ui_->chkContextMenu->isChecked();
  // On failure the box is put back, so a failed switch leaves it as it was before the click.
  if (!kx::settings::SwitchContextMenu(settings_, shellPaths_, checked))
    ui_->chkContextMenu->setChecked(!checked);
}

void TfrmSettings::btnMainListOKClick() {
  // click() runs the apply slot at once through its direct connection, so the list is updated and
  // the settings are saved before the dialog closes.
  ui_->btnMainListApply->click();
  accept();
}
