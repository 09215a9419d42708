/*
 * Runs the pack command on the process's standard output and error.
 */
#include <cstdio>

#include "pack/pack_command.h"
#include "platform/interruption.h"
#include "platform/program_entry.h"

int marrowgate::programMain(int argc, const char* const* argv) {
  // Comes first, so that a signal mid-run still lets the temporary file be removed.
  catchInterruptions();
  return runPackCommand(argc, argv, stdout, stderr);
}
