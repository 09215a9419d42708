// marrowgate-pack's command line:
//
//   marrowgate-pack [--interleave] [--keep-granules] -o OUT.mediastream_s IN.ogg...
//   marrowgate-pack --like REF [--keep-granules] -o OUT IN.ogg...
//   marrowgate-pack --like REF [--keep-granules] -o OUT --replace N=IN.ogg...
//   marrowgate-pack --help | --version
//
// Every logical stream of every input, in order, becomes one stream of the
// container OUT, with stream ids 0x10, 0x20, and so on: one record per
// packet, as marrowgate turns it back into an Ogg stream one packet per page.
// Vorbis and Opus streams only.
//
// A Vorbis stream whose timeline starts at 0 would have granule position 0
// on its first audio page, one packet per page, which Vorbis does not allow:
// its first audio packet completes no sample. Unless --keep-granules is
// given, such a stream is moved one sample later in its timeline, every audio
// packet's granule position one more, which decoders play as the same samples.
//
// With --like the container is made like REF (like_layout.h): the i-th
// input gives its i-th stream, or with --replace IN.ogg gives stream N and
// every other stream is REF's own, copied without being read as Ogg.
//
// Everything is read and checked before OUT is written, under a temporary
// name beside it that becomes OUT only when complete and on disk; a refused
// input leaves no file behind. Every input is examined before a refusal
// stops the run, each refused one named in its own line, in order. Only a regular file at OUT is
// ever replaced: a device, a FIFO, a link or a directory there is refused. A signal that asks the
// run to stop (interruption.h), a failed write or memory running out removes the temporary file and
// leaves OUT as it was. Exit status 0 on success and after --help or --version, 1 on any refusal or
// failure, with a line on standard error saying why.

#ifndef MARROWGATE_PACK_PACK_COMMAND_H_
#define MARROWGATE_PACK_PACK_COMMAND_H_

#include <cstdio>

namespace marrowgate {

// Runs marrowgate-pack on `argv`, the program name followed by its
// arguments; --help and --version print to `out`, complaints go to `err`.
int runPackCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_PACK_COMMAND_H_
