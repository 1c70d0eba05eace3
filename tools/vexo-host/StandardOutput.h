#pragma once

namespace vexo::hosttool {

// The last word on a run whose command ended with exitCode: what was printed to
// standard output must have reached its file. When it did not (a full disk,
// /dev/full), the user is told in one line on standard error and the run fails
// with kExitFailure, as the core utilities' do; a failure of the command itself
// keeps its own code.
int CheckStandardOutput(int exitCode);

}  // namespace vexo::hosttool
