#include <cstdio>

#include "pack/pack_command.h"

int main(int argc, char** argv) { return marrowgate::runPackCommand(argc, argv, stderr); }
