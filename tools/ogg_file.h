// Reads a whole Ogg file into its pages with libogg, which checks the capture
// pattern, the version and the CRC of every page. The sample tools are meant
// for small files, so every page is kept in memory.

#ifndef MARROWGATE_TOOLS_OGG_FILE_H_
#define MARROWGATE_TOOLS_OGG_FILE_H_

#include <ogg/ogg.h>

#include <cstdint>
#include <string>
#include <vector>

namespace marrowgate::tools {

// One page's bytes, header and body apart as libogg keeps them.
struct OggPage {
  std::vector<unsigned char> header;
  std::vector<unsigned char> body;

  // A libogg view of the page, valid while this OggPage lives unchanged.
  // libogg's page accessors only read through it.
  ogg_page view() const {
    return ogg_page{const_cast<unsigned char*>(header.data()), static_cast<long>(header.size()),
                    const_cast<unsigned char*>(body.data()), static_cast<long>(body.size())};
  }
};

// Reads every page of the Ogg file `path` into `pages`. False, with `error`
// saying why, when the file cannot be read, holds no page, or holds bytes that
// are not part of a valid page.
bool readOggPages(const std::string& path, std::vector<OggPage>* pages, std::string* error);

// Writes `bytes` to the file `path`, replacing it. False, with `error` saying
// why, when the file cannot be created or written.
bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes,
                    std::string* error);

}  // namespace marrowgate::tools

#endif  // MARROWGATE_TOOLS_OGG_FILE_H_
