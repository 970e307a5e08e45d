// The shared test helpers keep their promises, since other tests lean on them: a guard puts
// the environment back, a temporary folder goes even when a test locked a folder inside it,
// and a permission case really runs as an ordinary user with its result passed on.
#include "support/EnvGuard.h"
#include "support/Files.h"
#include "support/PeerTool.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using namespace kxtest;

namespace {
const char* const kVar = "KX_SUPPORT_TEST_VARIABLE";
}

TEST(Support, EnvGuardPutsBackWhatWasThere) {
  ::unsetenv(kVar);
  {
    EnvGuard outer(kVar, "one");
    EXPECT_STREQ(std::getenv(kVar), "one");
    {
      EnvGuard inner(kVar, nullptr);
      EXPECT_EQ(std::getenv(kVar), nullptr);
      inner.set("two");
      EXPECT_STREQ(std::getenv(kVar), "two");
    }
    EXPECT_STREQ(std::getenv(kVar), "one");
  }
  EXPECT_EQ(std::getenv(kVar), nullptr);
}

TEST(Support, TempDirGoesWithLockedFoldersInside) {
  fs::path kept;
  {
    TempDir dir("kx_support");
    kept = dir.path;
    writeFile(dir / "locked/deeper/file.txt", "content");
    EXPECT_EQ(readFile(dir / "locked/deeper/file.txt"), "content");
    ASSERT_EQ(::chmod((dir / "locked/deeper").c_str(), 0500), 0);
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0500), 0);
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(Support, PeerToolsReportTheirStatusAndOutput) {
  const Command ok = shell("printf '%s' " + quote("it's"));
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.output, "it's");
  EXPECT_EQ(shell("echo oops >&2; exit 3").status, 3);
  EXPECT_EQ(shell("echo oops >&2; exit 3").output, "oops\n");
  EXPECT_NE(sh("false; true"), 0); // set -e: the first failing step ends it
}

TEST(Support, UnprivilegedChildIsAnOrdinaryUser) {
  EXPECT_EQ(runUnprivileged([] { return ::geteuid() != 0 && ::getuid() != 0 ? 7 : 1; }), 7);
  EXPECT_EQ(runUnprivileged([] {
              std::raise(SIGABRT);
              return 0;
            }),
            -SIGABRT);
}
