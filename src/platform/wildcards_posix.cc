/*
 * Gives the argument back as the only element, wildcards and all.
 */
#include "platform/wildcards.h"

namespace marrowgate {

std::vector<std::string> expandArgument(const std::string& argument) { return {argument}; }

}  // namespace marrowgate
