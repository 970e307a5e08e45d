// The add options and the two small windows of adding, with the real zip engine taking the
// options and a real registry file: the level table and the rules ApplyAddOptions follows, the
// add-options window started from the saved choices (never writing them), its OK, Cancel and
// close box, the comment window's size, result and close box, AskForComment, and an accessible
// name on every control of both windows.

#include "addfiles/AddOptions.h"
#include "addfiles/InputMsgBox.h"
#include "addfiles/OptAddFl.h"
#include "engine/CallbackTexts.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "settings_store/RegistryNames.h"
#include "support/Press.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using kx::dialogs::ScriptedDialogs;
using kx::engine::ZipOptionStore;
namespace names = kx::settings_store::names;

namespace {

// Every control a user works with in `window` whose accessible name is empty.
QStringList UnnamedControls(QWidget& window) {
  QStringList unnamed;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                         qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
    if (!control || w->isHidden())
      continue;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
      unnamed << QStringLiteral("%1 (%2)").arg(w->objectName(), w->metaObject()->className());
  }
  return unnamed;
}

} // namespace

class AddOptionsTest : public QObject {
  Q_OBJECT

  kxtest::TempDir dir_;
  // Members are built in declaration order, so dir_ must come before settings_: the registry file
  // path is taken from the temporary directory.
  kx::settings_store::SettingsStore settings_{kx::registry::Registry(dir_ / "registry.sqlite")};
  ZipOptionStore options_;
  kx::engine::EngineCallbacks callbacks_;
  kx::addfiles::GoOnFlag goOn_;

  // Any line the scripted dialogs report, such as a window that nobody scripted, becomes a failure
  // of the running test.
  void failOnSurprises(ScriptedDialogs& user) {
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
  }
  void save(const char* name, const char* value) {
    settings_.WriteIniToReg(names::SettingsRoot, name, value);
  }
  std::string saved(const char* name) {
    return settings_.ReadIniFromReg(names::SettingsRoot, name);
  }

private slots:
  // Qt Test runs this before every test slot, so each test starts from a fresh option store that
  // has been pushed into the engine, fresh callbacks and flag, and the three window settings
  // written back to an empty value.
  void init() {
    options_ = ZipOptionStore();
    options_.ApplyZipOptions();
    callbacks_ = kx::engine::EngineCallbacks();
    goOn_ = kx::addfiles::GoOnFlag();
    for (const char* name :
         {names::IndexOfCompressRatio, names::CheckAddWithDir, names::CheckOverwriteWithNew})
      save(name, "");
  }

  // Both windows are only built, not shown; the failure message names each unnamed control with
  // its object name and class.
  void everyControlHasAnAccessibleName() {
    TOptionsOfPopupAdd options(nullptr, options_, callbacks_, settings_, goOn_);
    TInputMsg comment;
    const struct {
      const char* window;
      QWidget* widget;
    } windows[] = {{"TOptionsOfPopupAdd", &options}, {"TInputMsg", &comment}};
    for (const auto& w : windows)
      QVERIFY2(
          UnnamedControls(*w.widget).isEmpty(),
          qPrintable(QString::fromLatin1(w.window) + ": " + UnnamedControls(*w.widget).join(", ")));
  }

  // Combo positions 0 to 3 map to levels 9, 6, 3 and 0, and any position outside that range, here
  // -1 and 4, falls back to 6. The level is checked as the store's string and as the first
  // character the engine holds.
  void levelPositionsGiveTheirLevels() {
    const struct {
      int position;
      const char* level;
    } cases[] = {{0, "9"}, {1, "6"}, {2, "3"}, {3, "0"}, {-1, "6"}, {4, "6"}};
    for (const auto& c : cases) {
      kx::addfiles::ApplyAddOptions(options_, c.position, true, true);
      QCOMPARE(options_.edtLevel, QString::fromLatin1(c.level));
      QCOMPARE(ZpGetOptions().level, c.level[0]);
    }
  }

  // Position 2 always gives level '3' here. An unchecked directory box turns on junk folders, and
  // overwrite turns on update and clears delete mode. Without overwrite, delete mode keeps
  // whatever it had before. The engine shows each true flag as -1 and each false one as 0.
  void applyAddOptionsSetsTheFourBoxesAndApplies() {
    const struct {
      bool withDirs, overwrite, deletingBefore;
      bool junk, update, deleting;
    } cases[] = {
        {true, true, true, false, true, false},
        {false, true, false, true, true, false},
        {true, false, true, false, false, true}, // no update: delete mode stays as it was
        {false, false, false, true, false, false},
    };
    for (const auto& c : cases) {
      // Each case starts from a fresh store so that deletingBefore is its only earlier state.
      options_ = ZipOptionStore();
      options_.chDeleteEntries = c.deletingBefore;
      kx::addfiles::ApplyAddOptions(options_, 2, c.withDirs, c.overwrite);
      // The system-files box comes out set in all four cases, whatever the arguments.
      QVERIFY(options_.chSystem);
      QCOMPARE(options_.chJunkDir, c.junk);
      QCOMPARE(options_.chUpdate, c.update);
      QCOMPARE(options_.chDeleteEntries, c.deleting);
      const ZPOPT kept = ZpGetOptions();
      QCOMPARE(kept.systemFiles, -1);
      QCOMPARE(kept.junkFolders, c.junk ? -1 : 0);
      QCOMPARE(kept.update, c.update ? -1 : 0);
      QCOMPARE(kept.deleteEntries, c.deleting ? -1 : 0);
      QCOMPARE(kept.level, '3');
    }
  }

  // The window reads its three settings when it is built. A saved position of "2" selects "Low",
  // which gives level 3 according to the level table above.
  void optionsWindowStartsFromTheSavedChoices() {
    {
      TOptionsOfPopupAdd w(nullptr, options_, callbacks_, settings_, goOn_);
      QCOMPARE(w.windowTitle(), QStringLiteral("options before adding files"));
      QCOMPARE(w.cbCompressRatio()->count(), 4);
      QCOMPARE(w.cbCompressRatio()->currentText(), QStringLiteral("Normal"));
      QVERIFY(w.chAddWithDir()->isChecked());
      QVERIFY(w.chOverwriteWithNew()->isChecked());
      QCOMPARE(w.btnComment()->toolTip(), QStringLiteral("Add comment to archive"));
    }
    save(names::IndexOfCompressRatio, "2");
    save(names::CheckAddWithDir, "0");
    save(names::CheckOverwriteWithNew, "0");
    {
      TOptionsOfPopupAdd w(nullptr, options_, callbacks_, settings_, goOn_);
      QCOMPARE(w.cbCompressRatio()->currentText(), QStringLiteral("Low"));
      QVERIFY(!w.chAddWithDir()->isChecked());
      QVERIFY(!w.chOverwriteWithNew()->isChecked());
    }
    // Anything but "0" leaves a box checked; a position without entry chooses none.
    save(names::IndexOfCompressRatio, "7");
    save(names::CheckAddWithDir, "False");
    {
      TOptionsOfPopupAdd w(nullptr, options_, callbacks_, settings_, goOn_);
      QCOMPARE(w.cbCompressRatio()->currentIndex(), -1);
      QVERIFY(w.chAddWithDir()->isChecked());
    }
    // A stored position that is not a number ends the window's creation with the reason.
    save(names::IndexOfCompressRatio, "Low");
    // Constructing the window with a non-numeric position must throw SettingsError instead of
    // building a window.
    QVERIFY_THROWS_EXCEPTION(kx::settings_store::SettingsError,
                             TOptionsOfPopupAdd(nullptr, options_, callbacks_, settings_, goOn_));
  }

  // The script chooses position 2, unchecks directories and checks overwrite. Because
  // chDeleteEntries was set beforehand, the later check shows that update clears it.
  void optionsWindowOkAppliesTheChoicesAndWritesNoSetting() {
    ScriptedDialogs user;
    failOnSurprises(user);
    options_.chDeleteEntries = true;
    user.answerModal(QStringLiteral("TOptionsOfPopupAdd"), [](QDialog& window) {
      auto& w = static_cast<TOptionsOfPopupAdd&>(window);
      w.cbCompressRatio()->setCurrentIndex(2); // "Low"
      w.chAddWithDir()->setChecked(false);
      w.chOverwriteWithNew()->setChecked(true);
      kxtest::press(w.btnOK());
    });
    {
      TOptionsOfPopupAdd w(nullptr, options_, callbacks_, settings_, goOn_);
      // The go-on flag is still false while the window exists and before it has been shown.
      QVERIFY(!goOn_.KeepOnProcess());
      kx::dialogs::showModal(w);
    }
    QVERIFY(goOn_.KeepOnProcess()); // asked after the window is gone
    QCOMPARE(options_.edtLevel, QStringLiteral("3"));
    // Exactly these boxes are set, every other one stays clear.
    for (bool ZipOptionStore::*box : ZipOptionStore::checkBoxes())
      QCOMPARE(options_.*box, box == &ZipOptionStore::chJunkDir ||
                                  box == &ZipOptionStore::chUpdate ||
                                  box == &ZipOptionStore::chSystem);
    // The engine must hold the same choices as the store: level '3' and -1 for junk, update and
    // system.
    const ZPOPT kept = ZpGetOptions();
    QCOMPARE(kept.level, '3');
    QCOMPARE(kept.junkFolders, -1);
    QCOMPARE(kept.update, -1);
    QCOMPARE(kept.systemFiles, -1);
    // All three settings are still empty afterwards, so OK applied the choices without saving
    // them.
    for (const char* name :
         {names::IndexOfCompressRatio, names::CheckAddWithDir, names::CheckOverwriteWithNew})
      QCOMPARE(saved(name), std::string());
  }

  // The flag is preset to true so each case proves that leaving without OK clears it. The
  // close-box case presses no button in the script.
  void optionsWindowCancelOrCloseBoxGoesNoFurther() {
    const struct {
      const char* what;
      bool cancel;
    } cases[] = {{"Cancel", true}, {"close box", false}};
    for (const auto& c : cases) {
      ScriptedDialogs user;
      failOnSurprises(user);
      goOn_.set(true); // the flag of an earlier window
      user.answerModal(QStringLiteral("TOptionsOfPopupAdd"), [&](QDialog& window) {
        auto& w = static_cast<TOptionsOfPopupAdd&>(window);
        w.chAddWithDir()->setChecked(false);
        if (c.cancel)
          kxtest::press(w.btnCancel());
      });
      {
        TOptionsOfPopupAdd w(nullptr, options_, callbacks_, settings_, goOn_);
        kx::dialogs::showModal(w);
      }
      // The unchecked directory box must not reach the store or the engine when the window ends
      // this way.
      QVERIFY2(!goOn_.KeepOnProcess(), c.what);
      QVERIFY2(!options_.chJunkDir && !options_.chSystem, c.what);
      QCOMPARE(ZpGetOptions().junkFolders, 0);
    }
  }

  // Pressing Comment opens the comment window on top of the options window. The check at 232 shows
  // that the comment window gets the options window's owner as its parent.
  void optionsWindowCommentAsksInTheCommentWindow() {
    ScriptedDialogs user;
    failOnSurprises(user);
    QWidget owner;
    user.answerModal(QStringLiteral("TOptionsOfPopupAdd"), [](QDialog& window) {
      kxtest::press(static_cast<TOptionsOfPopupAdd&>(window).btnComment());
    });
    user.answerModal(QStringLiteral("TInputMsg"), [&](QDialog& window) {
      auto& w = static_cast<TInputMsg&>(window);
      QCOMPARE(w.parentWidget(), &owner);
      w.Memo1()->setPlainText(QStringLiteral("first\nsecond"));
      kxtest::press(w.btnOK());
    });
    TOptionsOfPopupAdd w(&owner, options_, callbacks_, settings_, goOn_);
    kx::dialogs::showModal(w);
    QVERIFY(user.allAnswered());
    QVERIFY(options_.chComment);
    // A typed line break is stored as a carriage return plus line feed.
    QCOMPARE(callbacks_.Get_Msg_Of_Comment(), QStringLiteral("first\r\nsecond"));
    // After the comment window closes, the options window ends without OK, so the flag stays
    // false.
    QVERIFY(!goOn_.KeepOnProcess()); // closed by its close box afterwards
  }

  void commentWindowLayoutAndSize() {
    TInputMsg w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Add comment"));
    QVERIFY(w.Memo1()->toPlainText().isEmpty());
    QCOMPARE(w.lblBuffer()->text(), QStringLiteral("Input comment about this archive."));
    QVERIFY(w.lblBuffer()->wordWrap());
    QVERIFY(w.btnOK()->isDefault());
    // A freshly built comment window starts with tag 1; the last test shows how OK changes it.
    QCOMPARE(w.tag(), 1);
    // Any resolution of 96 or below gives the base size 301 by 276, and 120 gives the larger 356
    // by 336.
    QCOMPARE(TInputMsg::sizeFor(96), QSize(301, 276));
    QCOMPARE(TInputMsg::sizeFor(72), QSize(301, 276));
    QCOMPARE(TInputMsg::sizeFor(120), QSize(356, 336));
    // The test screen has 96 pixels per inch.
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // The effective resolution is the logical dots per inch times the device pixel ratio. At or
    // below 96 it must give the base size.
    if (screen->logicalDotsPerInch() * screen->devicePixelRatio() <= 96)
      QCOMPARE(w.size(), QSize(301, 276));
    else
      QCOMPARE(w.size(), QSize(356, 336));
    // The memo runs across the top at its own height.
    w.show();
    // Child geometry is only final once the window has been shown and exposed, so the memo is
    // measured after that.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.Memo1()->height(), 161);
    QCOMPARE(w.Memo1()->y(), 8);
    QVERIFY(w.lblBuffer()->y() > w.Memo1()->geometry().bottom());
  }

  // Each case first sets chComment to the opposite of its expected value and the stored text to
  // "before", so a result is visible only if AskForComment wrote it.
  void askForCommentStoresTheAnswer() {
    enum class Act { Ok, Cancel, Escape, CloseBox };
    const struct {
      const char* what;
      Act act;
      QString text;
      bool comment;
      QString stored;
    } cases[] = {
        {"OK with two lines", Act::Ok, QStringLiteral("a\nb"), true, QStringLiteral("a\r\nb")},
        {"OK with nothing typed", Act::Ok, QString(), true, QString()},
        {"Cancel", Act::Cancel, QStringLiteral("typed"), false, kx::engine::kMakeNoComment},
        {"Escape", Act::Escape, QStringLiteral("typed"), false, kx::engine::kMakeNoComment},
        {"close box", Act::CloseBox, QStringLiteral("typed"), false, kx::engine::kMakeNoComment},
    };
    // OK stores the typed text even when it is empty and sets chComment. Cancel, Escape and the
    // close box clear chComment and store kMakeNoComment.
    for (const auto& c : cases) {
      ScriptedDialogs user;
      failOnSurprises(user);
      options_.chComment = !c.comment;
      callbacks_.Set_Msg_Of_Comment(QStringLiteral("before"));
      user.answerModal(QStringLiteral("TInputMsg"), [&](QDialog& window) {
        auto& w = static_cast<TInputMsg&>(window);
        w.Memo1()->setPlainText(c.text);
        if (c.act == Act::Ok)
          kxtest::press(w.btnOK());
        else if (c.act == Act::Cancel)
          kxtest::press(w.btnCancel());
        else if (c.act == Act::Escape)
          QTest::keyClick(&w, Qt::Key_Escape);
      });
      // AskForComment is called with no parent window; the script answers the TInputMsg window it
      // opens.
      kx::addfiles::AskForComment(nullptr, options_, callbacks_);
      QVERIFY2(user.allAnswered(), c.what);
      QCOMPARE(options_.chComment, c.comment);
      QCOMPARE(callbacks_.Get_Msg_Of_Comment(), c.stored);
    }
  }

  // Reusing one window shows that pressing OK sets the tag to 0 and a later showing starts again
  // at 1.
  void commentWindowStartsEachShowingUnconfirmed() {
    ScriptedDialogs user;
    failOnSurprises(user);
    TInputMsg w;
    user.answerModal(QStringLiteral("TInputMsg"), [](QDialog& window) {
      kxtest::press(static_cast<TInputMsg&>(window).btnOK());
    });
    kx::dialogs::showModal(w);
    QCOMPARE(w.tag(), 0);
    // This answer has no handler, so nothing is pressed in the second showing.
    user.answerModal(QStringLiteral("TInputMsg"));
    kx::dialogs::showModal(w);
    QCOMPARE(w.tag(), 1);
  }
};

// QTEST_MAIN creates the application and runs each private slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(AddOptionsTest)
#include "AddOptionsTest.moc"
