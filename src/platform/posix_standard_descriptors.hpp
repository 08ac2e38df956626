#pragma once

namespace kerno::posix {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 the program was started without. Called
// first thing in main: a port opened later would otherwise become stdout or stderr, and the
// program's own messages would go down the line into the device.
void OpenMissingStandardDescriptors();

}  // namespace kerno::posix
