// marrowgate-pack: the Vorbis and Opus streams of Ogg files, and sounds
// (WAV, AIFF, FLAC) encoded with libvorbisenc or libopus, packed into a
// container that marrowgate gives back; with --like REF, laid out like REF
// (like_layout.h), every stream not given copied from it unread. Its options
// are one table read by the companions' command-line kit (cli/), so
// `marrowgate-pack --help` lists them; the man page tells the rest.
//
// Everything is read and checked before OUT is written, under a temporary
// name beside it that becomes OUT only when complete and on disk; a refused
// input leaves no file behind, and only a regular file at OUT is ever
// replaced. Inputs are read twice, first to an index of their packets, then
// into OUT, so memory stays bounded whatever their size. Exit status 0 when
// OUT was written, 1 on a refusal or failure (a line on standard error says
// why), 2 for a command line that cannot be read.

#ifndef MARROWGATE_PACK_PACK_COMMAND_H_
#define MARROWGATE_PACK_PACK_COMMAND_H_

#include <cstdio>

namespace marrowgate {

// Runs marrowgate-pack on `argv`, the program name followed by its
// arguments; --help and --version print to `out`, complaints go to `err`.
int runPackCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_PACK_COMMAND_H_
