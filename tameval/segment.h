// tameval segment: a long recording cut into words, written as a folder of takes.
#pragma once

namespace tameval {

// The subcommand's own command line (argv[0] is "segment"); returns the exit status.
int segment_command(int argc, char** argv);

}  // namespace tameval
