#include "platform/standard_output.h"

namespace marrowgate {

// Standard output and error take the bytes as written, and a terminal shows
// them in its own encoding: there is nothing to set up.
StandardOutputSetup::StandardOutputSetup() {}
StandardOutputSetup::~StandardOutputSetup() {}

}  // namespace marrowgate
