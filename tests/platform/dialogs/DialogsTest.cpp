// The dialogs door: scripted answers come back in order and every call is recorded; a dialog
// the script did not expect is reported and answered as if closed; modal windows are shown for
// real and acted on by the scripted user; the real message box maps its buttons to answers.

#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/QtDialogs.h"
#include "platform/dialogs/ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace kx::dialogs;
using Kind = ScriptedDialogs::Kind;

// QtTest data columns need these types registered as metatypes, so that addColumn and QFETCH can
// carry Buttons and Answer values per row.
Q_DECLARE_METATYPE(kx::dialogs::Buttons)
Q_DECLARE_METATYPE(kx::dialogs::Answer)

namespace {

// A window of the program's kind: its own class, a button that confirms.
class TSampleWindow : public QDialog {
  Q_OBJECT
public:
  // The scripted actions find the button by its object name "btnOK", and its click accepts, so
  // showModal returns Accepted. The title "Sample" shows up as the caption of the recorded Modal
  // call.
  TSampleWindow() {
    setWindowTitle("Sample");
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("btnOK");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  }
};

} // namespace

class DialogsTest : public QObject {
  Q_OBJECT

private slots:
  // Each test slot builds its own ScriptedDialogs, and current() stays on it for the script's
  // lifetime. The queue is consumed strictly in order, so the chained answers must match the calls
  // below one by one.
  void answersInOrderAndRecords() {
    ScriptedDialogs user;
    QCOMPARE(&current(), &user);
    // A text on an answer ties it to a message with exactly that text. The untexted Answer::Ok is
    // taken by the errorBox call further down.
    user.answer("Zip file already exists. Do you want to overwrite?", Answer::No)
        .answerInput(QString("secret"))
        .answerInput(std::nullopt)
        .answer(Answer::Ok)
        .answerFolder(QString("/tmp"));

    // A beep is counted but takes nothing from the queue, so the confirmation below still receives
    // the first answer.
    beep();
    QCOMPARE(current().message(MsgKind::Confirmation,
                               "Zip file already exists. Do you want to overwrite?",
                               Buttons::YesNoCancel),
             Answer::No);
    QCOMPARE(current().inputBox("Qel Kestrix v2.0 Input Password", "prompt"),
             std::optional<QString>("secret"));
    QCOMPARE(current().inputBox("Qel Kestrix v2.0 Input Password", "prompt"),
             std::optional<QString>());
    // errorBox goes through the same message path: it consumes the queued Ok and is recorded as an
    // Error box with the caption "Error".
    errorBox("File does not exist.");
    QCOMPARE(current().browseForFolder("Select Directory"), std::optional<QString>("/tmp"));

    QVERIFY(user.allAnswered());
    QCOMPARE(user.unexpectedCount(), 0);
    QCOMPARE(user.beeps(), 1);
    QCOMPARE(user.messageTexts(), QStringList({"Zip file already exists. Do you want to overwrite?",
                                               "File does not exist."}));
    // calls(Kind) keeps only the recorded calls of one kind, in call order. Index 0 is the
    // confirmation and index 1 is the error box, and each caption comes from its MsgKind.
    const auto boxes = user.calls(Kind::Message);
    QCOMPARE(boxes[0].buttons, Buttons::YesNoCancel);
    QCOMPARE(boxes[0].caption, QString("Confirmation"));
    QCOMPARE(boxes[1].msgKind, MsgKind::Error);
    QCOMPARE(boxes[1].caption, QString("Error"));
    QCOMPARE(user.calls(Kind::Input)[0].caption, QString("Qel Kestrix v2.0 Input Password"));
  }

  void unexpectedDialogIsReportedAndClosed_data() {
    QTest::addColumn<int>("scripted"); // 0 none, 1 input answer, 2 other text, 3 Yes for OK box
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("closedAs");
    QTest::addColumn<QString>("reason");
    // closedAs is the answer a closed box gives. That is No for YesNo, Cancel whenever a Cancel
    // exists, and Ok for an Ok-only box, the same as Escape in realMessageBoxAnswers.
    QTest::newRow("nothing queued") << 0 << Buttons::YesNo << Answer::No << "nothing more";
    QTest::newRow("other kind queued")
        << 1 << Buttons::YesNoCancel << Answer::Cancel << "expected a input box";
    QTest::newRow("other text queued")
        << 2 << Buttons::YesCancel << Answer::Cancel << "expected the text \"Something else\"";
    QTest::newRow("answer not a button") << 3 << Buttons::Ok << Answer::Ok << "not one of";
  }
  void unexpectedDialogIsReportedAndClosed() {
    QFETCH(int, scripted);
    QFETCH(Buttons, buttons);
    QFETCH(Answer, closedAs);
    QFETCH(QString, reason);
    ScriptedDialogs user;
    QStringList failures;
    // The handler collects each report line, so the row can check that exactly one was made and
    // that it names the text and the reason.
    user.setFailureHandler([&](const QString& line) { failures << line; });
    if (scripted == 1)
      user.answerInput(QString("x"));
    if (scripted == 2)
      user.answer("Something else", Answer::Yes);
    if (scripted == 3)
      user.answer(Answer::Yes);

    QCOMPARE(current().message(MsgKind::Warning, "Surprise", buttons), closedAs);
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures[0].contains("\"Surprise\"") && failures[0].contains(reason),
             qPrintable(failures[0]));
    QCOMPARE(user.unexpectedCount(), 1);
    QCOMPARE(user.calls().back().expected, false);
    QCOMPARE(user.allAnswered(), scripted == 0); // a mismatch leaves the answer queued
  }

  void fileAndFontDialogs() {
    ScriptedDialogs user;
    // The first two lists are identical. The multiSelect dialog keeps both files, while the
    // single-select dialog keeps only "/a/1.zip". The nullopt then acts as a cancel.
    user.answerOpen(QStringList{"/a/1.zip", "/a/2.zip"})
        .answerOpen(QStringList{"/a/1.zip", "/a/2.zip"})
        .answerOpen(std::nullopt)
        .answerSave(QString("/a/out.exe"))
        .answerFont(QFont("Arial", 14))
        .answerFont(std::nullopt);

    FileDialog many;
    many.multiSelect = true;
    QVERIFY(current().openFile(many));
    QCOMPARE(many.files, QStringList({"/a/1.zip", "/a/2.zip"}));
    FileDialog one;
    one.filter = "Zip file(*.zip)|*.zip";
    QVERIFY(current().openFile(one));
    QCOMPARE(one.files, QStringList({"/a/1.zip"}));
    QVERIFY(!current().openFile(one));
    QCOMPARE(one.fileName, QString("/a/1.zip")); // cancel keeps the earlier choice
    QCOMPARE(one.filter, QString("Zip file(*.zip)|*.zip"));
    // For an open dialog, the recorded call's text is the filter it was given.
    QCOMPARE(user.calls(Kind::OpenFile)[1].text, QString("Zip file(*.zip)|*.zip"));
    FileDialog save;
    QVERIFY(current().saveFile(save));
    QCOMPARE(save.fileName, QString("/a/out.exe"));

    QFont font("MS Sans Serif", 8);
    QVERIFY(current().chooseFont(font));
    QCOMPARE(font.family(), QString("Arial"));
    QCOMPARE(font.pointSize(), 14);
    QVERIFY(!current().chooseFont(font));
    QCOMPARE(font.family(), QString("Arial"));
    QVERIFY(user.allAnswered());
  }

  void modalWindowsAreShownAndActedOn() {
    ScriptedDialogs user;
    QStringList failures;
    user.setFailureHandler([&](const QString& line) { failures << line; });
    bool wasVisible = false;
    // Modal answers match by class name, and the action runs while the window is on screen. The
    // second answer has no action and closes the window as by its close box, giving Rejected. The
    // third names another class, so the third showModal is reported once and also ends Rejected.
    user.answerModal("TSampleWindow",
                     [&](QDialog& w) {
                       wasVisible = w.isVisible();
                       w.findChild<QPushButton*>("btnOK")->click();
                     })
        .answerModal("TSampleWindow")       // the user closes it by its close box
        .answerModal("TGetFolderName", {}); // but another window comes

    TSampleWindow window;
    QCOMPARE(showModal(window), int(QDialog::Accepted));
    QVERIFY(wasVisible);
    QVERIFY(!window.isVisible());
    QCOMPARE(showModal(window), int(QDialog::Rejected));
    QVERIFY(!window.isVisible());
    QCOMPARE(showModal(window), int(QDialog::Rejected));
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures[0].contains("TGetFolderName"));
    QCOMPARE(user.calls(Kind::Modal)[0].caption, QString("Sample"));

    // A window that deletes itself on closing still tells how it was closed.
    QVERIFY(!user.allAnswered()); // the answer meant for TGetFolderName is still queued
    // A second script nested inside the first becomes current(), so its answer is taken before the
    // TGetFolderName one still queued in user.
    ScriptedDialogs next;
    next.answerModal("TSampleWindow",
                     [](QDialog& w) { w.findChild<QPushButton*>("btnOK")->click(); });
    QPointer<TSampleWindow> transient = new TSampleWindow;
    transient->setAttribute(Qt::WA_DeleteOnClose);
    QCOMPARE(showModal(*transient), int(QDialog::Accepted));
    // WA_DeleteOnClose deletes the window later, from the event loop. QTRY_VERIFY keeps spinning
    // events until the QPointer has been nulled.
    QTRY_VERIFY(transient.isNull());
    QVERIFY(next.allAnswered());
  }

  void nestedScriptsRestoreTheOneBefore() {
    Dialogs& real = current();
    // With no script alive, current() is the QtDialogs instance that shows real windows.
    QVERIFY(dynamic_cast<QtDialogs*>(&real));
    {
      ScriptedDialogs outer;
      {
        ScriptedDialogs inner;
        QCOMPARE(&current(), &inner);
      }
      QCOMPARE(&current(), &outer);
    }
    QCOMPARE(&current(), &real);
  }

  void qtFilterForm() {
    // The pipe string alternates descriptions and patterns. Each pair becomes "desc (pattern)",
    // pairs are joined by ";;", and ';' inside a pattern becomes a space. For example,
    // "Icon(*.ico)|*.ico|All|*.*" gives "Icon(*.ico) (*.ico);;All (*.*)". An empty string or an
    // unpaired part gives an empty result.
    QCOMPARE(qtFileFilter("Zip file(*.zip)|*.zip"), QString("Zip file(*.zip) (*.zip)"));
    QCOMPARE(qtFileFilter("Icon(*.ico)|*.ico|All|*.*"), QString("Icon(*.ico) (*.ico);;All (*.*)"));
    QCOMPARE(qtFileFilter("Programs|*.exe;*.bat"), QString("Programs (*.exe *.bat)"));
    QCOMPARE(qtFileFilter(""), QString());
    QCOMPARE(qtFileFilter("dangling"), QString());
  }

  // The real message box, answered by pressing its buttons (or Escape) as a user would.
  void realMessageBoxAnswers_data() {
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<int>("press"); // a QMessageBox::StandardButton, or 0 for Escape
    QTest::addColumn<Answer>("expected");
    QTest::newRow("ok") << Buttons::Ok << int(QMessageBox::Ok) << Answer::Ok;
    QTest::newRow("ok escape") << Buttons::Ok << 0 << Answer::Ok;
    QTest::newRow("yes") << Buttons::YesNo << int(QMessageBox::Yes) << Answer::Yes;
    QTest::newRow("no") << Buttons::YesNo << int(QMessageBox::No) << Answer::No;
    QTest::newRow("yesno escape") << Buttons::YesNo << 0 << Answer::No;
    QTest::newRow("cancel") << Buttons::YesNoCancel << int(QMessageBox::Cancel) << Answer::Cancel;
    QTest::newRow("yesnocancel escape") << Buttons::YesNoCancel << 0 << Answer::Cancel;
    QTest::newRow("yescancel yes") << Buttons::YesCancel << int(QMessageBox::Yes) << Answer::Yes;
    QTest::newRow("okcancel escape") << Buttons::OkCancel << 0 << Answer::Cancel;
  }
  void realMessageBoxAnswers() {
    QFETCH(Buttons, buttons);
    QFETCH(int, press);
    QFETCH(Answer, expected);
    QtDialogs real;
    QString seenTitle, seenText;
    // A zero-delay timer only fires once message() has entered the box's own modal loop, so
    // activeModalWidget is then the box. The lambda reads the box's title and text, then presses
    // the button or Escape.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box)
        return;
      seenTitle = box->windowTitle();
      seenText = box->text();
      if (press)
        box->button(QMessageBox::StandardButton(press))->click();
      else
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // The answer is the mapped button, and Escape yields the answer set in the row. The box's
    // title follows MsgKind::Error.
    QCOMPARE(real.message(MsgKind::Error, "File does not exist.", buttons), expected);
    QCOMPARE(seenTitle, QString("Error"));
    QCOMPARE(seenText, QString("File does not exist."));
  }
};

// QTEST_MAIN supplies main and the application object needed for real windows. The moc include is
// required because the Q_OBJECT classes are declared in this .cpp.
QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
