/*
 * Wires the builder window's controls to its slots and keeps every field value only in the
 * controls. Create copies the controls into an SfxFields, hands it to a fresh SfxCreate on
 * programFolder_, and writes the two repaired fields back. The open and save dialogs are
 * caller-owned references shared between browse buttons, so each button sets its own filter before
 * use. Picking a folder variable writes its variable into the extraction field. Typing an existing
 * source file proposes a target beside it ending in ".exe".
 */
#include "sfx/TMakeSfx.h"

#include "sfx/SfxCreate.h"
#include "sfx/TAboutSFX.h"
#include "ui_TMakeSfx.h"

#include <QFileInfo>

using kx::sfx::kFolderVariables;

TMakeSfx::TMakeSfx(kx::dialogs::FileDialog& openDialog, kx::dialogs::FileDialog& saveDialog,
                   QString programFolder, QWidget* parent)
    : QDialog(parent), ui_(new Ui::TMakeSfx), openDialog_(openDialog), saveDialog_(saveDialog),
      programFolder_(std::move(programFolder)) {
  // The hidden check boxes keep the values btnResetClick gives them (no delete, overwrite), and
  // fields() still reads them.
  ui_->setupUi(this);
  // As laid out, files are never deleted after the run and the output is always overwritten.
  ui_->chkDelete->setVisible(false);
  ui_->chkDelete->setEnabled(false);
  ui_->chkOverwrite->setVisible(false);
  // Commands that may show a modal window start after the press has returned, so a press made
  // over the accessibility bus is answered at once.
  connect(ui_->btnReset, &QPushButton::clicked, this, &TMakeSfx::btnResetClick);
  // This connection is direct: the target proposal follows each edit and shows no window.
  connect(ui_->edSourced, &QLineEdit::textChanged, this, &TMakeSfx::edSourcedChange);
  connect(ui_->btnOpen, &QPushButton::clicked, this, &TMakeSfx::btnOpenClick, Qt::QueuedConnection);
  connect(ui_->btnTarget, &QPushButton::clicked, this, &TMakeSfx::btnTargetClick,
          Qt::QueuedConnection);
  connect(ui_->btnUseMyIcon, &QPushButton::clicked, this, &TMakeSfx::btnUseMyIconClick,
          Qt::QueuedConnection);
  // activated is emitted only for a user's choice, not for setCurrentIndex in btnResetClick, so a
  // reset does not touch edExtractTo through this slot.
  connect(ui_->cbVarFolder, &QComboBox::activated, this, &TMakeSfx::cbVarFolderClick);
  connect(ui_->btnCreate, &QPushButton::clicked, this, &TMakeSfx::btnCreateClick,
          Qt::QueuedConnection);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &TMakeSfx::btnCancelClick);
  connect(ui_->btnAbout, &QPushButton::clicked, this, &TMakeSfx::btnAboutClick,
          Qt::QueuedConnection);
  // The window opens in exactly the state the Reset button produces.
  FormCreate();
}

TMakeSfx::~TMakeSfx() {
  delete ui_;
}

void TMakeSfx::FormCreate() {
  btnResetClick();
}

void TMakeSfx::btnResetClick() {
  for (QLineEdit* e : {ui_->edSourced, ui_->edTarget, ui_->edShortcutDirectTo, ui_->edShortcutName,
                       ui_->edUseMyIcon, ui_->edTitle, ui_->edRunFile})
    e->clear();
  ui_->edExtractTo->setText(QStringLiteral("$temp$"));
  // The combo box is cleared before filling so repeated resets do not duplicate the entries.
  ui_->cbVarFolder->clear();
  for (const auto& v : kFolderVariables)
    ui_->cbVarFolder->addItem(QString::fromLatin1(v.displayName));
  ui_->cbVarFolder->setCurrentIndex(kx::sfx::kDefaultFolderVariable);
  ui_->chkDirectlyExtract->setChecked(false);
  ui_->chkOpenExplorer->setChecked(false);
  ui_->chkDelete->setChecked(false);
  ui_->chkOverwrite->setChecked(true);
}

void TMakeSfx::edSourcedChange(const QString& text) {
  const QFileInfo source(text);
  // Only an existing regular file proposes a target; a partly typed path leaves edTarget alone.
  if (text.isEmpty() || !source.isFile())
    return;
  // For "/a/b.zip", dot 4 is after slash 2, giving "/a/b.exe". For "/a.d/file", the dot lies
  // before the last slash, so the whole text gains ".exe". Only '/' counts as a separator here.
  const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
  const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
  ui_->edTarget->setText((dot > slash ? text.left(dot) : text) + QStringLiteral(".exe"));
}

void TMakeSfx::btnOpenClick() {
  // The filter is written as a description|pattern pair and is set on every use, because the same
  // dialog object also serves the icon button.
  openDialog_.filter = QStringLiteral("Zip file(*.zip)|*.zip");
  if (kx::dialogs::current().openFile(openDialog_) && !openDialog_.fileName.isEmpty())
    ui_->edSourced->setText(openDialog_.fileName);
}

void TMakeSfx::btnTargetClick() {
  saveDialog_.filter = QStringLiteral("Executable file(*.exe)|*.exe");
  if (kx::dialogs::current().saveFile(saveDialog_) && !saveDialog_.fileName.isEmpty())
    ui_->edTarget->setText(saveDialog_.fileName);
}

void TMakeSfx::btnUseMyIconClick() {
  openDialog_.filter = QStringLiteral("Icon(*.ico)|*.ico");
  if (kx::dialogs::current().openFile(openDialog_) && !openDialog_.fileName.isEmpty())
    ui_->edUseMyIcon->setText(openDialog_.fileName);
}

// The match is by display text, not by index; a text missing from the table only beeps and leaves
// edExtractTo unchanged.
void TMakeSfx::cbVarFolderClick(int index) {
  const QString shown = ui_->cbVarFolder->itemText(index);
  for (const auto& v : kFolderVariables)
    if (shown == QLatin1String(v.displayName)) {
      ui_->edExtractTo->setText(QString::fromLatin1(v.variable));
      return;
    }
  kx::dialogs::beep();
}

kx::sfx::SfxFields TMakeSfx::fields() const {
  kx::sfx::SfxFields f;
  f.edSourced = ui_->edSourced->text();
  f.edTarget = ui_->edTarget->text();
  f.edTitle = ui_->edTitle->text();
  f.edRunFile = ui_->edRunFile->text();
  f.edUseMyIcon = ui_->edUseMyIcon->text();
  f.edShortcutDirectTo = ui_->edShortcutDirectTo->text();
  f.edShortcutName = ui_->edShortcutName->text();
  f.edExtractTo = ui_->edExtractTo->text();
  f.chkDirectlyExtract = ui_->chkDirectlyExtract->isChecked();
  f.chkOpenExplorer = ui_->chkOpenExplorer->isChecked();
  f.chkDelete = ui_->chkDelete->isChecked();
  f.chkOverwrite = ui_->chkOverwrite->isChecked();
  return f;
}

void TMakeSfx::btnCreateClick() {
  kx::sfx::SfxFields f = fields();
  // The Outcome is not used. SfxCreate has already told the user about any failure, and the window
  // stays open in every case.
  kx::sfx::SfxCreate(programFolder_).run(f);
  // The checks' repairs (".exe" appended, a leading "\" dropped) show in the window.
  ui_->edTarget->setText(f.edTarget);
  ui_->edShortcutDirectTo->setText(f.edShortcutDirectTo);
}

void TMakeSfx::btnCancelClick() {
  close();
}

void TMakeSfx::btnAboutClick() {
  // The dialog lives on the stack without a parent and is destroyed when this slot returns.
  TAboutSFX about;
  kx::dialogs::showModal(about);
}
