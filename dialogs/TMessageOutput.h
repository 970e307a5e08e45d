// The message output window: collects the engines' printed lines in a read-only memo and is
// shown modally when a caller wants the user to read them. One instance lives for the whole
// run; it keeps its text until the next caller clears it.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
namespace Ui {
class TMessageOutput;
}

class TMessageOutput : public QDialog {
  Q_OBJECT

public:
  explicit TMessageOutput(QWidget* parent = nullptr);
  ~TMessageOutput() override;

  QPlainTextEdit* memo() const; // memOutput

  // Adds a line; the text then ends with a line end, as a memo's text does.
  void appendLine(const QString& line);
  void setText(const QString& text);
  void clearText();
  QString text() const;

  // Shows the window modally (centred on the screen) until the user presses OK or closes it.
  void showModally();

protected:
  void showEvent(QShowEvent* event) override;

private:
  Ui::TMessageOutput* ui;
};
