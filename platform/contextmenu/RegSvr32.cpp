// regsvr32.exe [/u] [/s] <path of contmenu.dll>
//
// Installs (or with /u removes) Kestrix's context-menu entries for the current user's file
// managers. The entries are listed in contmenu.dll and start the program "kestrix" beside it.
// /s: silent on success. Exit status 0 on success; otherwise the reason goes to standard error.

#include "platform/contextmenu/MenuActions.h"
#include "platform/contextmenu/Registration.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>

using namespace kx::contextmenu;

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int fail(const QString& message, int status = kFailed) {
  std::fprintf(stderr, "regsvr32.exe: %s\n", qPrintable(message));
  return status;
}

struct Arguments {
  Mode mode = Mode::Register;
  bool silent = false;
  QString dll;
};

std::optional<Arguments> parseArguments(const QStringList& words) {
  Arguments args;
  bool haveDll = false;
  for (const QString& word : words) {
    const QString lower = word.toLower();
    if (lower == QLatin1String("/u") || lower == QLatin1String("-u")) {
      args.mode = Mode::Unregister;
    } else if (lower == QLatin1String("/s") || lower == QLatin1String("-s")) {
      args.silent = true;
    } else if (!haveDll) {
      // Anything else is the path, which may well start with '/'.
      args.dll = word;
      haveDll = true;
    } else {
      return std::nullopt;
    }
  }
  if (!haveDll)
    return std::nullopt;
  return args;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const std::optional<Arguments> args = parseArguments(application.arguments().mid(1));
  if (!args)
    return fail(QStringLiteral("usage: regsvr32.exe [/u] [/s] <path of contmenu.dll>"), kUsage);

  // The path may be a blank-free alias of the real file; the program is found beside the
  // real one.
  const QFileInfo given(args->dll);
  const QString dll = given.canonicalFilePath();
  if (dll.isEmpty() || !QFileInfo(dll).isFile())
    return fail(QStringLiteral("cannot find \"%1\"").arg(args->dll));
  QFile file(dll);
  if (!file.open(QIODevice::ReadOnly))
    return fail(QStringLiteral("cannot read %1: %2").arg(dll, file.errorString()));
  auto parsed = parseMenuActions(QString::fromUtf8(file.readAll()));
  if (auto* error = std::get_if<ParseError>(&parsed))
    return fail(QStringLiteral("%1, line %2: %3").arg(dll).arg(error->line).arg(error->message));
  const auto& actions = std::get<std::vector<MenuAction>>(parsed);

  const QString program = QFileInfo(dll).absolutePath() + QStringLiteral("/kestrix");
  if (args->mode == Mode::Register) {
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable())
      return fail(QStringLiteral("no Kestrix program (%1) beside %2").arg(program, dll));
  }

  auto where = userLocations();
  if (auto* error = std::get_if<QString>(&where))
    return fail(*error);
  auto now = takeSnapshot(std::get<Locations>(where));
  if (auto* error = std::get_if<QString>(&now))
    return fail(*error);
  auto plan =
      planChange(args->mode, actions, program, std::get<Locations>(where), std::get<Snapshot>(now));
  if (auto* error = std::get_if<QString>(&plan))
    return fail(*error);
  if (auto error = applyPlan(std::get<Plan>(plan)))
    return fail(*error);

  if (!args->silent) {
    if (args->mode == Mode::Register)
      std::printf("Kestrix's context-menu entries are installed for Dolphin, Nautilus and "
                  "Thunar; they start %s.\n",
                  qPrintable(program));
    else
      std::printf("Kestrix's context-menu entries are removed from Dolphin, Nautilus and "
                  "Thunar.\n");
  }
  return 0;
}
