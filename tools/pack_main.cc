// marrowgate-pack: packs Ogg files, one logical stream each, into one media
// stream container that marrowgate turns back into the same files. Used to
// make the bundled sample and by the tests; not installed.

#include <cstdio>
#include <string>
#include <vector>

#include "container_packer.h"
#include "ogg_file.h"

int main(int argc, char** argv) {
  using namespace marrowgate::tools;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s out.mediastream_s in.ogg...\n", argv[0]);
    return 1;
  }
  // Every input is checked before the container is written, so a refused
  // input leaves no container behind.
  ContainerPacker packer;
  std::string error;
  for (int i = 2; i < argc; ++i) {
    std::vector<OggPage> pages;
    if (!readOggPages(argv[i], &pages, &error) ||
        !packer.addStream(argv[i], std::move(pages), &error)) {
      std::fprintf(stderr, "marrowgate-pack: %s\n", error.c_str());
      return 1;
    }
  }
  if (!writeWholeFile(argv[1], packer.containerBytes(), &error)) {
    std::fprintf(stderr, "marrowgate-pack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
