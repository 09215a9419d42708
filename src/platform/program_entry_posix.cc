/*
 * Passes main's arguments on unchanged and returns runProgram's status.
 */
#include "platform/program_entry.h"

int main(int argc, char** argv) { return marrowgate::internal::runProgram(argc, argv); }
