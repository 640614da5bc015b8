#pragma once

namespace tarnwick {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no socket or file
// the program opens later takes a standard stream's number and receives its output. Call first,
// before anything opens a descriptor.
void OpenClosedStandardStreams();

}  // namespace tarnwick
