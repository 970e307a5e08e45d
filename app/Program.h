#pragma once
// The program entry: the long-lived windows, created once in a fixed order and living until the
// program ends, the command line, and the message loop.

#include <QStringList>

#include <memory>

class TfrmMain;
class TGetFolderName;
class THourGlass;
class TMessageOutput;

namespace kx::addfiles {
class TfrmAddFiles;
}
namespace kx::ns {
class Namespace;
}

namespace kx::app {

class Program {
public:
  // Creates the long-lived windows in their order; the main window's creation runs its
  // FormCreate. `parameters` are the command-line parameters (without the program's name).
  explicit Program(QStringList parameters);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  TfrmMain& frmMain() const { return *frmMain_; }
  TMessageOutput& MessageOutput() const { return *messageOutput_; }
  THourGlass& HourGlass() const { return *hourGlass_; }
  TGetFolderName& GetFolderName() const { return *getFolderName_; }
  addfiles::TfrmAddFiles& AddFiles() const { return *addFiles_; }
  const QStringList& parameters() const { return parameters_; }

  // Everything before the message loop: the command line, then showing the main window unless
  // it was shown already or is not to be shown. False when the program is to end at once.
  bool Start();

  // Start, then the message loop until the main window closes. Returns the exit code.
  int Run();

private:
  QStringList parameters_;
  std::unique_ptr<TfrmMain> frmMain_;
  std::unique_ptr<TMessageOutput> messageOutput_;
  std::unique_ptr<ns::Namespace> shell_; // the add-files browser's namespace
  std::unique_ptr<addfiles::TfrmAddFiles> addFiles_;
  std::unique_ptr<THourGlass> hourGlass_;
  std::unique_ptr<TGetFolderName> getFolderName_;
};

// main(): the application object with the general error report, then the program.
int KestrixMain(int argc, char** argv);

} // namespace kx::app
