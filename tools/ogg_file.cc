/*
 * Reads a whole Ogg file into separately owned pages, and writes a byte buffer out as a file. Both
 * functions return false with a message that starts with the path, and both clear errno first so
 * that reason() doesn't append an error left from earlier calls.
 */
#include "ogg_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace marrowgate::tools {

namespace {

std::string reason(const std::string& path, const char* what) {
  return path + ": " + what + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
}

}  // namespace

bool readOggPages(const std::string& path, std::vector<OggPage>* pages, std::string* error) {
  errno = 0;
  std::FILE* input = std::fopen(path.c_str(), "rb");
  if (input == nullptr) {
    *error = reason(path, "cannot open");
    return false;
  }
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  pages->clear();
  size_t bytesRead = 0;
  size_t bytesInPages = 0;
  bool ok = true;
  for (;;) {
    char* buffer = ogg_sync_buffer(&sync, 1 << 16);
    size_t got = std::fread(buffer, 1, 1 << 16, input);
    ogg_sync_wrote(&sync, static_cast<long>(got));
    bytesRead += got;
    ogg_page page;
    int status;
    // Drains every complete page before reading more; 0 means libogg needs more data, and a
    // negative status that it skipped bytes to find a page.
    while ((status = ogg_sync_pageout(&sync, &page)) != 0) {
      if (status < 0) {
        *error = path + ": bytes that are not a valid Ogg page before page " +
                 std::to_string(pages->size());
        ok = false;
        break;
      }
      // The page points into the sync state's buffer, which later calls may overwrite, so its
      // bytes are copied.
      OggPage copy;
      copy.header.assign(page.header, page.header + page.header_len);
      copy.body.assign(page.body, page.body + page.body_len);
      bytesInPages += copy.header.size() + copy.body.size();
      pages->push_back(std::move(copy));
    }
    // A read of 0 bytes is end of file or an error; ferror() below tells which.
    if (!ok || got == 0) break;
  }
  if (ok && std::ferror(input)) {
    *error = reason(path, "cannot read");
    ok = false;
  }
  std::fclose(input);
  ogg_sync_clear(&sync);
  // A truncated last page never gives a negative status, so it shows only in the totals: 1000
  // bytes read with 900 in pages leaves 100.
  if (ok && pages->empty()) {
    *error = path + ": no Ogg page found";
    ok = false;
  } else if (ok && bytesInPages != bytesRead) {
    *error =
        path + ": " + std::to_string(bytesRead - bytesInPages) + " bytes after the last whole page";
    ok = false;
  }
  return ok;
}

bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes,
                    std::string* error) {
  errno = 0;
  std::FILE* output = std::fopen(path.c_str(), "wb");
  if (output == nullptr) {
    *error = reason(path, "cannot create");
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), output) == bytes.size();
  // Closing flushes buffered data, so a write error such as a full disk may appear only here.
  bool closed = std::fclose(output) == 0;
  if (!written || !closed) {
    *error = reason(path, "cannot write");
    return false;
  }
  return true;
}

}  // namespace marrowgate::tools
