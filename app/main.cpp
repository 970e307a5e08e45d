/*
 * Program entry that passes the command-line arguments to KestrixMain and returns its result as
 * the exit code.
 */
#include "app/Program.h"

int main(int argc, char** argv) {
  return kx::app::KestrixMain(argc, argv);
}
