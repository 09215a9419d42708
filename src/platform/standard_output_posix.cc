#include "platform/standard_output.h"

namespace marrowgate {

// Standard output and error are bytes as written, and a terminal takes the
// locale's encoding, UTF-8 where names are.
StandardOutputSetup::StandardOutputSetup() {}
StandardOutputSetup::~StandardOutputSetup() {}

}  // namespace marrowgate
