#include <cstdio>

#include "info/info_command.h"

int main(int argc, char** argv) { return marrowgate::runInfoCommand(argc, argv, stdout, stderr); }
