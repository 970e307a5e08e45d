// The settings window against a real registry file: what it shows at creation from the stored
// values and the ".zip" association, what Apply and OK store on either page, the main list's
// font taken at once, the auto-size flag applied only from the "Main list" page, Cancel keeping
// what Apply stored, a stored number that is not a number, and every control's name.
#include "dialogs/AccessibleNames.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "settings/TfrmSettings.h"
#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"
#include "support/Press.h"
#include "support/TempDir.h"
#include "ui_TfrmSettings.h"

#include <QScreen>
#include <QTreeView>
#include <QtTest>

#include <optional>
#include <vector>

using kx::dialogs::ScriptedDialogs;
namespace names = kx::settings_store::names;

// Each slot gets a new temp folder and registry from init(). The tree view is the main list whose
// font the window sets. autoSizeCalls_ records, in order, every value the window passes to its
// auto-size callback.
class SettingsWindowTest : public QObject {
  Q_OBJECT

  std::optional<kxtest::TempDir> dir_;
  // Optional so that init() can build a new store over a new registry file, and cleanup() can
  // destroy it before its folder is removed.
  std::optional<kx::settings_store::SettingsStore> store_;
  QTreeView list_;
  std::vector<bool> autoSizeCalls_;

  // The lambda appends each auto-size value, so a test can compare the whole sequence, for example
  // {true, false} after Apply and then OK. The shell paths are two fixed strings and an empty
  // third member.
  std::unique_ptr<TfrmSettings> makeWindow() {
    return std::make_unique<TfrmSettings>(
        *store_, list_, [this](bool on) { autoSizeCalls_.push_back(on); },
        kx::settings::ShellPaths{
            QStringLiteral("/opt/kestrix/kestrix"), QStringLiteral("/opt/kestrix/"), {}});
  }
  // Writes a text value under the settings root key, where the window reads it at creation.
  void put(const char* name, const char* value) {
    store_->WriteIniToReg(names::SettingsRoot, name, value);
  }
  // Returns what the window stored under the settings root, as text; an absent value comes back
  // empty.
  QString stored(const char* name) const {
    return QString::fromStdString(store_->ReadIniFromReg(names::SettingsRoot, name));
  }
  // A dialog call the script did not expect reaches this handler and fails the running test with
  // its line. So each test must declare every message it expects.
  void failOnSurprises(ScriptedDialogs& user) {
    user.setFailureHandler([](const QString& line) { QFAIL(qPrintable(line)); });
  }

private slots:
  // Resets the list font to DejaVu Sans 9, so that font checks can tell whether the window changed
  // it.
  void init() {
    dir_.emplace();
    store_.emplace(kx::registry::Registry(dir_->path / "registry.sqlite"));
    autoSizeCalls_.clear();
    list_.setFont(QFont("DejaVu Sans", 9));
  }
  // The store is destroyed before its folder is deleted.
  void cleanup() {
    store_.reset();
    dir_.reset();
  }

  // On an empty registry the window shows its defaults and raises no dialog: the Misc page is
  // current, the context menu is checked, rbLast is chosen, and the font fields are empty and
  // read-only.
  void firstStart() {
    ScriptedDialogs user;
    failOnSurprises(user);
    auto w = makeWindow();
    auto& u = w->ui();
    QCOMPARE(w->windowTitle(), QString("Settings"));
    QCOMPARE(u.PageControl1->currentWidget(), u.tabMisc);
    QCOMPARE(u.PageControl1->tabText(0), QString("Misc"));
    QCOMPARE(u.PageControl1->tabText(1), QString("Main list"));
    if (w->screen()->logicalDotsPerInch() <= 96)
      QCOMPARE(w->size(), QSize(417, 359));
    QVERIFY(u.chkContextMenu->isChecked());
    QVERIFY(!u.chkAssociate->isChecked());
    QVERIFY(u.rbLast->isChecked() && !u.rbNormal->isChecked());
    QVERIFY(u.edFontName->text().isEmpty() && u.edFontName->isReadOnly());
    QVERIFY(u.edFontSize->text().isEmpty() && u.edFontSize->isReadOnly());
    QVERIFY(!u.chkAutoSize->isChecked());
    QVERIFY(u.cbLanguageFiles->isHidden());
    QCOMPARE(u.cbLanguageFiles->count(), 1);
    QCOMPARE(u.cbLanguageFiles->itemText(0), QString("English(Preset)"));
    // Both check boxes are left out of the tab chain, since their focus policy lacks Qt::TabFocus.
    QCOMPARE(u.chkContextMenu->focusPolicy() & Qt::TabFocus, 0);
    QCOMPARE(u.chkAssociate->focusPolicy() & Qt::TabFocus, 0);
    QVERIFY(user.calls().empty());
  }

  // Each case starts from a fresh registry, stores only its own values, builds a window and runs
  // its check on it.
  void storedValuesAtCreation() {
    struct Case {
      const char* name;
      std::vector<std::pair<const char*, const char*>> values;
      std::function<void(TfrmSettings&)> check;
    };
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The primary screen width as text, which the window must not take as its width.
    const QByteArray tooWide = QByteArray::number(screen.width());
    // For the position value, 1 selects rbNormal and 2 falls back to rbLast. 257 also selects
    // rbNormal, since its low byte is 1 (257 = 256 + 1).
    const Case cases[] = {
        {"width 10 ignored, height 11 applied",
         {{names::SettingsWidth, "10"}, {names::SettingsHeight, "11"}},
         [](TfrmSettings& w) {
           // A stored width of 11 is applied but 10 is not, while a height of 11 is applied.
           QVERIFY(w.width() != 10);
           QCOMPARE(w.height(), 11);
         }},
        {"width 11 applied",
         {{names::SettingsWidth, "11"}},
         [](TfrmSettings& w) { QCOMPARE(w.width(), 11); }},
        {"screen width ignored",
         {{names::SettingsWidth, tooWide.constData()}},
         [&](TfrmSettings& w) { QVERIFY(w.width() < screen.width()); }},
        {"normal",
         {{names::RadioBtnMainScreen, "1"}},
         [](TfrmSettings& w) { QVERIFY(w.ui().rbNormal->isChecked()); }},
        {"unknown position",
         {{names::RadioBtnMainScreen, "2"}},
         [](TfrmSettings& w) { QVERIFY(w.ui().rbLast->isChecked()); }},
        {"position as a signed byte",
         {{names::RadioBtnMainScreen, "257"}},
         [](TfrmSettings& w) { QVERIFY(w.ui().rbNormal->isChecked()); }},
        {"context menu off, font, auto-size",
         {{names::CheckContextMenu, "0"},
          {names::MainListFontName, "Liberation Mono"},
          {names::MainListFontSize, "12"},
          {names::CheckAutoSize, "1"}},
         [](TfrmSettings& w) {
           // Font name and size are shown as stored, and "0" unchecks the context menu.
           QVERIFY(!w.ui().chkContextMenu->isChecked());
           QCOMPARE(w.ui().edFontName->text(), QString("Liberation Mono"));
           QCOMPARE(w.ui().edFontSize->text(), QString("12"));
           QVERIFY(w.ui().chkAutoSize->isChecked());
         }},
        {"other texts",
         {{names::CheckContextMenu, "false"}, {names::CheckAutoSize, "True"}},
         [](TfrmSettings& w) {
           // Texts other than the digits leave both boxes at their defaults: "false" keeps the
           // context menu checked and "True" leaves auto-size unchecked.
           QVERIFY(w.ui().chkContextMenu->isChecked());
           QVERIFY(!w.ui().chkAutoSize->isChecked());
         }},
    };
    for (const Case& c : cases) {
      // Called per case, so each window sees only its own case's values.
      init();
      for (const auto& [name, value] : c.values)
        put(name, value);
      ScriptedDialogs user;
      failOnSurprises(user);
      auto w = makeWindow();
      c.check(*w);
      // The case name is the failure message, which identifies the failing case.
      QVERIFY2(user.calls().empty(), c.name);
    }
  }

  // A width that is not a number ends the loading there: the values after it stay unloaded.
  void numberThatIsNotANumber() {
    put(names::SettingsWidth, "wide");
    put(names::CheckContextMenu, "0");
    put(names::RadioBtnMainScreen, "1");
    ScriptedDialogs user;
    failOnSurprises(user);
    // This is the text StrToInt throws for "wide". Answering Ok lets the creation finish.
    user.answer("'wide' is not a valid integer value", kx::dialogs::Answer::Ok);
    auto w = makeWindow();
    QVERIFY(user.allAnswered());
    // Both controls keep their defaults even though "0" and "1" were stored, because those values
    // were never loaded.
    QVERIFY(w->ui().chkContextMenu->isChecked());
    QVERIFY(w->ui().rbLast->isChecked());
  }

  void associationShown() {
    using kx::registry::Hive;
    const auto& reg = store_->registry();
    // This first window is built before anything is in the classes hive. Each later check builds a
    // new window because the association is read at creation.
    auto w = makeWindow();
    QVERIFY(!w->ui().chkAssociate->isChecked());
    kx::settings_store::WriteRegString(reg, Hive::ClassesRoot, ".zip", "", "Qel Kestrix v2.0");
    kx::settings_store::WriteRegString(reg, Hive::ClassesRoot, "Qel Kestrix v2.0", "", "zip");
    QVERIFY(!makeWindow()->ui().chkAssociate->isChecked()); // the description compares exactly
    kx::settings_store::WriteRegString(reg, Hive::ClassesRoot, "Qel Kestrix v2.0", "", "Zip");
    // With ".zip" naming the type key and that key's default value being "Zip", the box is
    // checked; "zip" was not enough.
    QVERIFY(makeWindow()->ui().chkAssociate->isChecked());
  }

  void applyOnMiscStoresEverythingAndTakesTheFont() {
    ScriptedDialogs user;
    failOnSurprises(user);
    const QFont chosen("Liberation Serif", 14);
    // When btnFonts is pressed, the scripted font dialog answers with Liberation Serif 14.
    user.answerFont(chosen);
    auto w = makeWindow();
    auto& u = w->ui();
    kxtest::press(u.btnFonts);
    QCOMPARE(u.edFontName->text(), chosen.family());
    QCOMPARE(u.edFontSize->text(), QString("14"));
    u.rbNormal->setChecked(true);
    u.chkAutoSize->setChecked(true);
    // The stored width and height are the window's current size, so 450x380 here is stored as
    // "450" and "380".
    w->resize(450, 380);
    w->show();
    kxtest::press(u.btnApplyMisc);
    // The list takes the chosen font as soon as Apply is pressed.
    QCOMPARE(list_.font(), chosen);
    // "1" is stored for rbNormal, the same value that selects it when read.
    QCOMPARE(stored(names::RadioBtnMainScreen), QString("1"));
    QCOMPARE(stored(names::MainListFontName), chosen.family());
    QCOMPARE(stored(names::MainListFontSize), QString("14"));
    QCOMPARE(stored(names::SettingsWidth), QString("450"));
    QCOMPARE(stored(names::SettingsHeight), QString("380"));
    QCOMPARE(stored(names::CheckAutoSize), QString("1"));
    QVERIFY(autoSizeCalls_.empty()); // the Misc page leaves the running list's sizing alone
    QVERIFY(w->isVisible());         // Apply keeps the window open

    // Cancel after Apply keeps what Apply stored.
    u.chkAutoSize->setChecked(false);
    // Cancel with auto-size unchecked does not store "0": the "1" from Apply stays and the result
    // is Rejected.
    kxtest::press(u.btnCancelMisc);
    QCOMPARE(stored(names::CheckAutoSize), QString("1"));
    QCOMPARE(w->result(), int(QDialog::Rejected));

    // A new showing without choosing a font leaves the list's font as it is.
    list_.setFont(QFont("DejaVu Sans", 9));
    // No font was chosen in this window, so Apply leaves both the list font and the stored font
    // name alone.
    auto again = makeWindow();
    kxtest::press(again->ui().btnApplyMisc);
    QCOMPARE(list_.font(), QFont("DejaVu Sans", 9));
    QCOMPARE(stored(names::MainListFontName), chosen.family());
    QVERIFY(user.allAnswered());
  }

  void fontChooserCancelled() {
    ScriptedDialogs user;
    failOnSurprises(user);
    // A nullopt answer cancels the font dialog.
    user.answerFont(std::nullopt);
    put(names::MainListFontName, "Liberation Mono");
    auto w = makeWindow();
    kxtest::press(w->ui().btnFonts);
    kxtest::press(w->ui().btnOKMisc);
    QCOMPARE(w->result(), int(QDialog::Accepted));
    // OK still accepts; the stored name and the list's font are both unchanged.
    QCOMPARE(stored(names::MainListFontName), QString("Liberation Mono"));
    QCOMPARE(list_.font(), QFont("DejaVu Sans", 9));
  }

  // On the Main list page, Apply calls the callback with the box's state and stores it, while the
  // position stays "0" for rbLast. OK calls it again, stores the new state, hides the window and
  // accepts.
  void mainListPageAppliesAutoSize() {
    auto w = makeWindow();
    auto& u = w->ui();
    u.PageControl1->setCurrentWidget(u.tabMainList);
    u.chkAutoSize->setChecked(true);
    kxtest::press(u.btnMainListApply);
    QCOMPARE(autoSizeCalls_, std::vector<bool>{true});
    QCOMPARE(stored(names::CheckAutoSize), QString("1"));
    QCOMPARE(stored(names::RadioBtnMainScreen), QString("0"));
    u.chkAutoSize->setChecked(false);
    w->show();
    kxtest::press(u.btnMainListOK);
    QCOMPARE(autoSizeCalls_, (std::vector<bool>{true, false}));
    QCOMPARE(stored(names::CheckAutoSize), QString("0"));
    QVERIFY(!w->isVisible());
    QCOMPARE(w->result(), int(QDialog::Accepted));
    put(names::CheckAutoSize, "1");
    auto again = makeWindow();
    kxtest::press(again->ui().btnMainListCancel);
    QCOMPARE(stored(names::CheckAutoSize), QString("1"));
    // Cancel on the Main list page neither stores nor calls the callback, so the count stays at
    // two.
    QCOMPARE(autoSizeCalls_.size(), size_t(2));
  }

  void everyControlIsNamed() {
    auto w = makeWindow();
    w->show();
    // Each page is made current in turn, so its controls are shown when the names are checked.
    for (QWidget* page : {w->ui().tabMisc, w->ui().tabMainList}) {
      w->ui().PageControl1->setCurrentWidget(page);
      QCOMPARE(kxtest::unnamedControls(*w), QStringList());
    }
  }
};

// Runs every private slot, with init() before and cleanup() after each one.
QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
