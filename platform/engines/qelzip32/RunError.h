// The one way a run fails: a result code of Zip32.h and the "zip error:" line for the user.
// Thrown anywhere inside a run and turned into the result at the top; everything the run
// made is released on the way out, the original archive is never touched.
#pragma once

#include <string>

namespace kx::zip {

struct RunError {
  int code;
  std::string message; // without the "zip error: " prefix
};

} // namespace kx::zip
