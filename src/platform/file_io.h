// The system calls behind the program's own files, one function a call, so
// that the rules about which file may be written, and how a failed write is
// taken back, are written once above them (output_file.h, block_reader.h,
// console.h). Descriptors are the C runtime's on every system.
//
// Every call that a signal can cut short is taken up again, except where
// a comment says otherwise; errno says why a call failed.

#ifndef MARROWGATE_PLATFORM_FILE_IO_H_
#define MARROWGATE_PLATFORM_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace marrowgate {

// The descriptor of the open stream `file`.
int descriptorOf(std::FILE* file);

// Writes all `count` bytes at `bytes` to `descriptor`. False on any
// failure, after which an unknown part of them may have been written. A
// descriptor set not to wait (a pipe whose other end asked for that) that
// has no room for now is waited for, not taken for failed, until a stop is
// asked (see interruption.h).
bool writeAll(int descriptor, const void* bytes, size_t count);

// As writeAll, for a reader that may never come, as the console's may not:
// a wait for room ends when a stop is asked (see interruption.h): false
// then, with errno EINTR. Room there is still written into.
bool writeAllUntilStopped(int descriptor, const void* bytes, size_t count);

// Waits until `descriptor`, a pipe, FIFO, terminal or device, has bytes to
// read, has ended or has failed, but not past a stop asked: false then, with
// errno EINTR.
bool awaitReadable(int descriptor);

// Reads from `descriptor`, a pipe, FIFO, terminal or device, up to `count`
// bytes once at least one has come: what one read gives, not waiting for
// more. Waits for them, but not past a stop asked, even one asked just
// before: nothing then, with errno EINTR. 0 at the end of the input; nothing
// on an error, with errno set.
std::optional<size_t> readWhatCame(int descriptor, void* bytes, size_t count);

// Writes the `firstCount` bytes at `first`, then the `secondCount` at
// `second`, with one system call where the system has one for that; on
// failure, as writeAll.
bool writeAll(int descriptor, const void* first, size_t firstCount, const void* second,
              size_t secondCount);

// How an output is opened: created (or opened as it is, never emptied),
// created new where nothing is at the name, or opened again to append to
// it, never created.
enum class OutputOpening { kCreate, kCreateNew, kAppend };

// Opens the file at `name` for writing as `opening` says, with the
// permissions any new file gets. Every write lands at the end of the file,
// wherever that is by then: when someone else cuts the file, what is
// written after shows in its length rather than behind a gap of zeros. Never through a symbolic
// link at the name, and never waiting: a FIFO that has no reader fails at once instead of hanging
// the run, and a terminal never becomes the controlling one. -1 on failure.
int openOutput(const std::string& name, OutputOpening opening);

// What came of asking for a file's lock.
enum class LockResult {
  kLocked,
  kHeldElsewhere,  // another open file holds it: another run, or this one
  kUnavailable,    // the system or the file system keeps no such locks
};

// Takes the exclusive advisory lock of the whole open file `descriptor`,
// without waiting, for as long as the descriptor is open. It belongs to
// this opening of the file alone, so a second opening fails to take it even
// in the same process. Other runs of the three programs ask for it; nothing
// else is kept out.
LockResult lockFile(int descriptor);

// Cuts the open file `descriptor` to `length` bytes.
bool truncateFile(int descriptor, uint64_t length);

// Closes `descriptor`, which is gone whatever this reports: never retried.
// False when the system reports that closing failed (a write it had held
// back failed), but not when a signal cut the call short.
bool closeFile(int descriptor);

// Writes out what the stream `file` holds back and has the system put the
// file's bytes on disk, so that a rename after it never shows a short file
// after a crash. False, with errno set, when either fails.
bool flushToDisk(std::FILE* file);

// Reads up to `count` bytes at `offset` of the open file `file`, leaving
// where the stream stands untouched on systems that read at an offset. The
// bytes read: 0 at the end of the file, nothing on an error (a signal
// cutting the call short is an error here, EINTR, for the caller to judge).
std::optional<size_t> readAt(std::FILE* file, uint64_t offset, void* bytes, size_t count);

// Where the open stream `file` stands; nothing when it cannot say.
std::optional<uint64_t> positionOf(std::FILE* file);

// Moves the open stream `file` to `offset` from its start, past 2 GiB too.
// False when it cannot.
bool seekTo(std::FILE* file, uint64_t offset);

// Makes a pipe in binary mode: `ends[0]` reads what `ends[1]` writes.
bool openPipe(int ends[2]);

// A stream in binary mode over `descriptor`, which it then owns, for
// reading (`forWriting` false) or writing; nullptr when it cannot be made.
std::FILE* streamOf(int descriptor, bool forWriting);

namespace internal {
// The C runtime's open flags for an output opened as `opening`, which every
// system shares: writing only, at the end of the file.
int outputOpenFlags(OutputOpening opening);
// One write call of at most kMaxWriteBytes: the bytes written, or -1.
long writeOnce(int descriptor, const void* bytes, size_t count);
// After a write that failed with errno set by it: true when the failure only
// meant that `descriptor`, set not to wait, has no room now, once it has
// room again; false for a real failure, or when a stop was asked while it
// waited (errno EINTR).
bool waitedForRoom(int descriptor);
// The most one write call is asked to take; some systems refuse larger counts.
constexpr size_t kMaxWriteBytes = size_t{1} << 30;
}  // namespace internal

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_FILE_IO_H_
