// marrowgate-pack in the page, in a worker and a module of its own (the
// extractor's keeps its small memory bound): the very command, run by the
// pack worker (pack_worker.js) with the arguments a command line would give,
// `--like CONTAINER -o OUT --replace N=FILE...`, over files it placed in the
// module's file system. Its complaints, pack's own lines on standard error,
// go back to the page as they are.

#include <sys/stat.h>

#include <cstdio>

#include "pack/pack_command.h"

int main(int argc, char** argv) {
  // Emscripten starts a program with every permission masked, which would
  // leave the container pack writes unreadable to its own check; the page's
  // files get what a new file gets from a shell.
  umask(022);
  return marrowgate::runPackCommand(argc, argv, stdout, stderr);
}
