#pragma once
// The comment input window "Add comment" and AskForComment, the way the "Comment" buttons use
// it. The window's result is its tag: 0 after OK, 1 otherwise (Cancel, Esc, the close box).

#include "engine/EngineCallbacks.h"
#include "engine/ZipOptions.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
namespace Ui {
class TInputMsg;
}

class TInputMsg : public QDialog {
  Q_OBJECT

public:
  explicit TInputMsg(QWidget* owner = nullptr);
  ~TInputMsg() override;

  int tag() const { return tag_; }
  QPlainTextEdit* Memo1() const;
  QLabel* lblBuffer() const;
  QPushButton* btnOK() const;
  QPushButton* btnCancel() const;

  // The comment as the engine takes it: the memo's lines joined by CR LF.
  QString commentText() const;

  // The size the window opens at on a screen of `pixelsPerInch`.
  static QSize sizeFor(qreal pixelsPerInch);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormCreate();
  void btnOKClick();
  void btnCancelClick();

  std::unique_ptr<Ui::TInputMsg> ui;
  int tag_ = 1;
};

namespace kx::addfiles {

// Asks for the archive comment in a TInputMsg owned by `owner`: confirmed, the comment box is
// set and the memo's text (possibly empty) becomes the comment; otherwise the box is cleared
// and the comment is "MakeNoComment".
void AskForComment(QWidget* owner, engine::ZipOptionStore& options,
                   engine::EngineCallbacks& callbacks);

} // namespace kx::addfiles
