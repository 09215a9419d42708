/*
 * Hands the arguments and standard streams to runInfoCommand and returns its result.
 */
#include <cstdio>

#include "info/info_command.h"
#include "platform/program_entry.h"

int marrowgate::programMain(int argc, const char* const* argv) {
  return runInfoCommand(argc, argv, stdout, stderr);
}
