// A program started with its standard input, output or error closed would
// hand those descriptors to the first files it opens, and then write its
// messages into an output, or read its input as if it were the console's.
// The three are therefore kept taken from the start.

#ifndef MARROWGATE_PLATFORM_STANDARD_DESCRIPTORS_H_
#define MARROWGATE_PLATFORM_STANDARD_DESCRIPTORS_H_

namespace marrowgate {

// Opens the null device on each of descriptors 0, 1 and 2 that is closed.
// Call first, before anything is opened.
void keepStandardDescriptorsTaken();

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_STANDARD_DESCRIPTORS_H_
