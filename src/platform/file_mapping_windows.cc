#include "platform/file_mapping.h"

namespace marrowgate {

// The file is read instead: a view of it would need the structured exception
// of a failed read answered where it is touched.
bool FileMapping::map(int, uint64_t) { return false; }

bool FileMapping::load(uint64_t, size_t) { return false; }

void FileMapping::release(uint64_t) {}

void FileMapping::unmap() {}

}  // namespace marrowgate
