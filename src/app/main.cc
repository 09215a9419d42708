#include <cstdio>

#include "app/command_line_driver.h"

int main(int argc, char** argv) { return marrowgate::CommandLineDriver(stdout).run(argc, argv); }
