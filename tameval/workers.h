// The takes heard as many at a time as asked: each in a process of its own (hear_take.h), forked
// by a pool of workers from this process, whose machine is wired once and never runs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tameval/hear_take.h"

namespace tameval {

// Analyses each file of paths in a process of its own, at most jobs at once, and calls done in
// this process with each take's index and analysis as it finishes (in the order they finish).
// The machine must be wired (platform::wire_board) and its card never run.
void analyse_takes(const std::vector<std::string>& paths, bool whole, int jobs,
                   const std::function<void(std::size_t, ANALYSIS&&)>& done);

}  // namespace tameval
