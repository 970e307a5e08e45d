// The busy window and the message output window as the rest of the program meets them: their
// look at creation, the busy window's animation taken from the program folder (quietly absent
// when the clip is missing or broken), the busy sequence, and the output window's memo and
// modal showing through the dialogs interface.
#include "dialogs/THourGlass.h"
#include "dialogs/TMessageOutput.h"
#include "platform/animate/Animate.h"
#include "platform/dialogs/ScriptedDialogs.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using kx::dialogs::ScriptedDialogs;

// A program folder holding a Process.avi with these bytes.
QString programFolderWithClip(const QTemporaryDir& dir, const std::vector<std::byte>& bytes) {
  // Writes the clip as Process.avi in the temporary directory and returns the directory with a
  // trailing slash, the form THourGlass expects for a program folder. If the file cannot be
  // created it returns an empty string.
  QFile f(dir.filePath("Process.avi"));
  if (!f.open(QIODevice::WriteOnly))
    return {};
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  return dir.path() + "/";
}

std::vector<std::byte> smallClip() {
  // A 4 by 4 clip with a two-colour palette and two frames of 16 one-byte palette indexes: the
  // first frame is all index 0 and the second all index 1.
  kx::avi::Frames8 clip;
  clip.width = clip.height = 4;
  clip.palette = {{0, 0, 0}, {255, 255, 255}};
  clip.frames = {std::vector<std::uint8_t>(16, 0), std::vector<std::uint8_t>(16, 1)};
  return kx::avi::write(clip);
}

// Fails the running Qt test when a dialog nobody scripted shows up.
void failOnSurprises(ScriptedDialogs& user) {
  user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
}

} // namespace

class DialogsTest : public QObject {
  Q_OBJECT

private slots:
  // With a readable clip the animation is opened at construction but not started. The gauge starts
  // hidden at zero, and building the window shows no dialog.
  void busyWindowAtCreation() {
    ScriptedDialogs user;
    failOnSurprises(user);
    QTemporaryDir dir;
    THourGlass w(programFolderWithClip(dir, smallClip()));
    QCOMPARE(w.windowTitle(), QString("Qel Kestrix v2.0"));
    QCOMPARE(w.pos(), QPoint(0, 0));
    QCOMPARE(w.size(), QSize(256, 166));
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(w.findChild<QLabel*>("lblOnProcess"), w.label());
    QVERIFY(w.label()->wordWrap());
    QCOMPARE(w.label()->font().family(), QString("Times New Roman"));
    QCOMPARE(w.findChild<kx::Animate*>("Animate1"), w.animation());
    QVERIFY(w.animation()->isOpen());
    QVERIFY(!w.animation()->isActive());
    QCOMPARE(w.findChild<QProgressBar*>("Gauge1"), w.gauge());
    QVERIFY(w.gauge()->isHidden());
    QCOMPARE(w.gauge()->value(), 0);
    QCOMPARE(QAccessible::queryAccessibleInterface(w.gauge())->text(QAccessible::Name),
             QString("Progress"));
    QVERIFY(!w.isShowing());
    QVERIFY(user.calls().empty());
  }

  // Each case builds a fresh window and scripted user. A clip that is missing, truncated or empty
  // must leave the animation closed without any message, while beginWork still shows the window.
  void busyWindowWithoutAUsableClipSaysNothing() {
    struct Case {
      const char* name;
      std::optional<std::vector<std::byte>> clip;
    };
    auto cut = smallClip();
    // Halving the encoded clip cuts it inside the frame data, so the file exists and starts
    // validly but cannot be fully read.
    cut.resize(cut.size() / 2); // into the frames
    const Case cases[] = {
        {"missing", std::nullopt},
        {"cut short", cut},
        {"empty file", std::vector<std::byte>{}},
    };
    for (const auto& c : cases) {
      ScriptedDialogs user;
      failOnSurprises(user);
      QTemporaryDir dir;
      // For the missing case nothing is written, so the folder holds no Process.avi.
      const QString folder = c.clip ? programFolderWithClip(dir, *c.clip) : dir.path() + "/";
      THourGlass w(folder);
      QVERIFY2(!w.animation()->isOpen(), c.name);
      w.beginWork("Extracting....Please wait!", 3);
      QVERIFY(w.isShowing());
      QVERIFY(!w.animation()->isActive());
      w.endWork();
      QVERIFY2(user.calls().empty(), c.name);
    }
  }

  void busyWindowTakesTheShippedClip() {
    // Built beside the program, so a plain busy window finds it in the program's own folder.
    THourGlass w;
    QVERIFY(w.animation()->isOpen());
    QCOMPARE(w.animation()->fileName(), QCoreApplication::applicationDirPath() + "/Process.avi");
    QVERIFY(w.animation()->frameCount() > 1);
    // The clip's frames must fit inside the animation widget.
    QVERIFY(w.animation()->frameSize().width() <= w.animation()->width());
    QVERIFY(w.animation()->frameSize().height() <= w.animation()->height());
  }

  void busySequence() {
    QTemporaryDir dir;
    THourGlass w(programFolderWithClip(dir, smallClip()));
    // beginWork shows the window, sets the label text, sets the gauge maximum, resets its value to
    // 0 and starts the animation. endWork hides the window and stops the animation.
    w.beginWork("Ready for adding files to archive. Please wait until process done!", 7);
    QVERIFY(w.isShowing());
    QVERIFY(w.gauge()->isVisible());
    QCOMPARE(w.gauge()->maximum(), 7);
    QCOMPARE(w.gauge()->value(), 0);
    QCOMPARE(w.label()->text(),
             QString("Ready for adding files to archive. Please wait until process done!"));
    QVERIFY(w.animation()->isActive());
    // The gauge is left at 5 so that the next beginWork has a non-zero value to reset.
    w.gauge()->setValue(5);
    w.endWork();
    QVERIFY(!w.isShowing());
    QVERIFY(!w.animation()->isActive());
    // A second run starts its gauge from nothing again.
    w.beginWork("Extracting....Please wait!", 2);
    QCOMPARE(w.gauge()->value(), 0);
    QCOMPARE(w.gauge()->maximum(), 2);
    w.endWork();
  }

  void outputWindowAtCreation() {
    TMessageOutput w;
    QCOMPARE(w.windowTitle(), QString("Output message"));
    auto* memo = w.findChild<QPlainTextEdit*>("memOutput");
    QCOMPARE(memo, w.memo());
    QVERIFY(memo->isReadOnly());
    QVERIFY(memo->toPlainText().isEmpty());
    QCOMPARE(memo->size(), QSize(520, 297));
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(QAccessible::queryAccessibleInterface(memo)->text(QAccessible::Name),
             QString("Engine messages"));
    auto* ok = w.findChild<QPushButton*>("btnOK");
    QVERIFY(ok);
    QCOMPARE(ok->text(), QString("OK"));
    QVERIFY(!(w.windowFlags() & Qt::WindowMinMaxButtonsHint));
  }

  void outputWindowMemo() {
    TMessageOutput w;
    // appendLine adds the text and a newline, so an empty argument leaves a blank line. setText
    // replaces the whole text as given, with no trailing newline.
    w.appendLine("  inflating: a.txt");
    w.appendLine("");
    w.appendLine("  inflating: b.txt");
    QCOMPARE(w.text(), QString("  inflating: a.txt\n\n  inflating: b.txt\n"));
    w.setText("report\nline two");
    QCOMPARE(w.text(), QString("report\nline two"));
    w.clearText();
    QVERIFY(w.text().isEmpty());
    w.appendLine("first");
    QCOMPARE(w.text(), QString("first\n"));
    w.setText("report");
    // After setText("report") the text has no final newline, yet the result is report\nmore\n, so
    // appendLine starts a new line first.
    w.appendLine("more");
    QCOMPARE(w.text(), QString("report\nmore\n"));
  }

  void outputWindowShowsModallyAndKeepsItsText() {
    ScriptedDialogs user;
    failOnSurprises(user);
    TMessageOutput w;
    w.appendLine("zip warning: name not matched: x");
    QPoint shownAt;
    // The handler receives the window itself, records where it was shown, and closes it with OK.
    // showModally then returns with the result Accepted.
    user.answerModal("TMessageOutput", [&](QDialog& d) {
      QCOMPARE(&d, static_cast<QDialog*>(&w));
      QVERIFY(d.isVisible());
      shownAt = d.geometry().center();
      QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    w.showModally();
    QVERIFY(user.allAnswered());
    // showModally goes through the dialogs interface, which records one modal call under the
    // window's title.
    QCOMPARE(user.calls(ScriptedDialogs::Kind::Modal).size(), std::size_t(1));
    QCOMPARE(user.calls().front().caption, QString("Output message"));
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(w.text(), QString("zip warning: name not matched: x\n"));
    // Centred on the screen.
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // A 10-pixel Manhattan tolerance absorbs rounding between the window's centre and the screen's
    // centre.
    QVERIFY2((shownAt - centre).manhattanLength() <= 10,
             qPrintable(QString("%1,%2").arg(shownAt.x()).arg(shownAt.y())));
  }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
