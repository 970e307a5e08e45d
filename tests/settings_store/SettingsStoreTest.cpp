// ReadIniFromReg / WriteIniToReg on a real registry file: keys made on write, empty reads for
// everything absent, the three error texts, and a damaged registry that is left alone.

#include "settings_store/SettingsStore.h"
#include "settings_store/RegistryNames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace kx::settings_store;
using kx::registry::Hive;
using kx::registry::Registry;
using kx::registry::Value;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/kx-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = dir_ / "kestrix" / "registry.sqlite";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Registry registry() const { return Registry(file_); }
  SettingsStore store() const { return SettingsStore(registry()); }

  // Puts a value of any type where the program expects a string, as an edited registry would.
  void storeRaw(std::string_view key, std::string_view name, const Value& value) const {
    const auto k = registry().createKey(Hive::CurrentUser, key);
    ASSERT_TRUE(k.ok());
    ASSERT_EQ(k.value.setValue(name, value), kx::registry::Status::Ok);
  }

  // The message of the SettingsError `f` throws, or "" when it throws nothing.
  template <class F> static std::string errorOf(F&& f) {
    try {
      f();
    } catch (const SettingsError& e) {
      return e.what();
    }
    return {};
  }

  std::filesystem::path dir_;
  std::filesystem::path file_;
};

TEST_F(SettingsStoreTest, WriteCreatesTheRootAndTheSubkeyAndStoresAString) {
  store().WriteIniToReg(names::HistoryDir, "0", "/home/me/out/");
  for (const char* key : {names::SettingsRoot, names::HistoryDir})
    EXPECT_TRUE(registry().openKey(Hive::CurrentUser, key).ok()) << key;
  EXPECT_EQ(store().ReadIniFromReg(names::HistoryDir, "0"), "/home/me/out/");

  // Written as REG_SZ, and a second write replaces the first.
  store().WriteIniToReg(names::SettingsRoot, names::MainTop, "-20");
  store().WriteIniToReg(names::SettingsRoot, names::MainTop, "35");
  const auto key = registry().openKey(Hive::CurrentUser, names::SettingsRoot);
  EXPECT_EQ(key.value.queryValue(names::MainTop).value, Value::string("35"));
  // Names do not depend on letter case.
  EXPECT_EQ(store().ReadIniFromReg("software\\qel\\KESTRIX V2.0", "maintop"), "35");
  EXPECT_EQ(store().ReadIntFromReg(names::SettingsRoot, names::MainTop), 35);
  // The default value is the empty name.
  store().WriteIniToReg(names::SettingsRoot, names::DefaultValue, "unnamed");
  EXPECT_EQ(store().ReadIniFromReg(names::SettingsRoot, ""), "unnamed");
  EXPECT_EQ(store().ReadIniFromReg(names::SettingsRoot, names::MainTop), "35");
}

TEST_F(SettingsStoreTest, EverythingAbsentOrEmptyReadsAsNothing) {
  EXPECT_EQ(store().ReadIniFromReg(names::SettingsRoot, names::MainTop), "");
  EXPECT_EQ(store().ReadIntFromReg(names::SettingsRoot, names::MainTop), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file_)) << "reading must not create the registry";

  storeRaw(names::SettingsRoot, "EmptyText", Value::string(""));
  storeRaw(names::SettingsRoot, "EmptyBinary", Value::binary({}));
  storeRaw(names::SettingsRoot, "EmptyExpand", Value::expandString(""));
  const struct {
    const char* key;
    const char* name;
  } cases[] = {
      {names::HistoryUnzipFiles, "0"},             // key absent
      {names::SettingsRoot, names::CheckAutoSize}, // value absent
      {names::SettingsRoot, "EmptyText"},
      {names::SettingsRoot, "EmptyBinary"}, // zero length counts as empty, whatever the type
      {names::SettingsRoot, "EmptyExpand"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store().ReadIniFromReg(c.key, c.name), "") << c.name;
    EXPECT_EQ(store().ReadIntFromReg(c.key, c.name), std::nullopt) << c.name;
  }
}

TEST_F(SettingsStoreTest, ValuesOfTheWrongTypeFailWithTheirName) {
  const std::uint8_t bytes[] = {1, 2, 3};
  const struct {
    const char* name;
    Value stored;
    std::string error; // "" when the read succeeds
    std::string text;
  } cases[] = {
      {names::MainTop, Value::dword(100), "Invalid data type for 'MainTop'", ""},
      {names::WidthName, Value::qword(180), "Invalid data type for 'WidthName'", ""},
      {names::RootDir, Value::binary(bytes), "Invalid data type for 'RootDir'", ""},
      {names::LastDirectory, Value::multiString({"a"}), "Invalid data type for 'Last Directory'",
       ""},
      {names::MainListFontName, Value::expandString("%FONT%"), "", "%FONT%"},
  };
  for (const auto& c : cases) {
    storeRaw(names::SettingsRoot, c.name, c.stored);
    std::string text;
    EXPECT_EQ(errorOf([&] { text = store().ReadIniFromReg(names::SettingsRoot, c.name); }),
              c.error);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(SettingsStoreTest, StoredNumbersMustBeDecimalIntegers) {
  const struct {
    const char* text;
    std::optional<int> number;
  } cases[] = {
      {"0", 0},
      {"564", 564},
      {"-12", -12},
      {"+7", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"abc", std::nullopt},
      {"12px", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int got = 0;
    const std::string error = errorOf([&] { got = StrToInt(c.text); });
    if (c.number) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(got, *c.number);
    } else {
      EXPECT_EQ(error, "'" + std::string(c.text) + "' is not a valid integer value");
    }
  }

  // Through the registry: a stored non-number ends the read with the conversion error.
  store().WriteIniToReg(names::SettingsRoot, names::WidthPath, "wide");
  EXPECT_EQ(errorOf([&] { store().ReadIntFromReg(names::SettingsRoot, names::WidthPath); }),
            "'wide' is not a valid integer value");
}

TEST_F(SettingsStoreTest, RefusedWritesFailAndUnopenableKeysAreSkippedSilently) {
  // A value name longer than the registry allows: the key opens, the write is refused.
  const std::string longName(16384, 'n');
  EXPECT_EQ(errorOf([&] { store().WriteIniToReg(names::SettingsRoot, longName, "1"); }),
            "Failed to set data for '" + longName + "'");

  // A key that cannot be opened for writing: nothing is written and nothing is said.
  store().WriteIniToReg(names::SettingsRoot, names::CheckAssociate, "True");
  ASSERT_EQ(registry().setProtected(Hive::CurrentUser, "SOFTWARE", true), kx::registry::Status::Ok);
  EXPECT_EQ(errorOf([&] {
              store().WriteIniToReg(names::SettingsRoot, names::CheckAssociate, "False");
              store().WriteIniToReg(names::HistoryFolder, "0", "/home/me");
            }),
            "");
  EXPECT_EQ(store().ReadIniFromReg(names::SettingsRoot, names::CheckAssociate), "True");
  EXPECT_EQ(store().ReadIniFromReg(names::HistoryFolder, "0"), "");
}

TEST_F(SettingsStoreTest, ClassesHiveDefaultValuesAndAReadOnlyHive) {
  const Registry reg = registry();
  EXPECT_EQ(ReadRegString(reg, Hive::ClassesRoot, names::ZipExtension, names::DefaultValue), "");
  EXPECT_TRUE(WriteRegString(reg, Hive::ClassesRoot, names::ZipExtension, names::DefaultValue,
                             names::TypeKey));
  EXPECT_TRUE(
      WriteRegString(reg, Hive::ClassesRoot, names::ShellOpenKey, "", names::ShellOpenCaption));
  EXPECT_EQ(ReadRegString(reg, Hive::ClassesRoot, "\\.ZIP", ""), "Qel Kestrix v2.0");
  EXPECT_EQ(ReadRegString(reg, Hive::ClassesRoot, "qel kestrix v2.0\\shell\\open", ""), "&Open");
  // The two hives do not share keys.
  EXPECT_EQ(store().ReadIniFromReg(names::ZipExtension, ""), "");

  // A classes hive the user may not write: the key cannot be opened, nothing is written.
  ASSERT_EQ(reg.setProtected(Hive::ClassesRoot, "", true), kx::registry::Status::Ok);
  EXPECT_FALSE(WriteRegString(reg, Hive::ClassesRoot, names::TypeKey, "", names::TypeDescription));
  EXPECT_FALSE(WriteRegString(reg, Hive::ClassesRoot, names::ZipExtension, "", "Other"));
  EXPECT_EQ(ReadRegString(reg, Hive::ClassesRoot, names::TypeKey, ""), "");
  EXPECT_EQ(ReadRegString(reg, Hive::ClassesRoot, names::ZipExtension, ""), "Qel Kestrix v2.0");
}

TEST_F(SettingsStoreTest, DamagedRegistryIsLeftAloneAndReadsAsNothing) {
  const std::string junk = "not a database, but somebody's notes\n";
  std::filesystem::create_directories(file_.parent_path());
  std::ofstream(file_, std::ios::binary) << junk;

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(errorOf([&] { store().WriteIniToReg(names::SettingsRoot, names::MainTop, "1"); }), "");
  EXPECT_EQ(store().ReadIniFromReg(names::SettingsRoot, names::MainTop), "");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(file_.string()), std::string::npos) << err;

  std::ifstream in(file_, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

} // namespace
