#pragma once

namespace vexo::hosttool {

// Opens /dev/null on each of standard input, output and error that the process
// was started without (`2>&-`). Otherwise the next file the tool opens takes that
// number, and a line meant for standard error, from the tool or any library in
// it, lands in that file: in the output image while it is written. False, with
// errno set, when /dev/null cannot be opened.
bool FillClosedStandardDescriptors();

}  // namespace vexo::hosttool
