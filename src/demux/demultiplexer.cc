#include "demux/demultiplexer.h"

namespace marrowgate {

std::string outputName(const std::string& inputPath, size_t index) {
  return inputPath + "_" + std::to_string(index) + ".ogg";
}

}  // namespace marrowgate
