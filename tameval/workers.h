// The takes heard as many at a time as asked, by a pool of worker processes forked from this one
// (whose machine is wired once and never runs). A worker hears one take after another, the
// machine reset in place before each (hear_take.h); a worker that dies (a crash, the processor
// time limit of a take) is replaced and its take reported as failed, with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tameval/hear_take.h"

namespace tameval {

// The processor time a take may take in a worker before the worker is stopped; far above what
// the longest take heard costs.
inline constexpr unsigned take_cpu_limit_s = 120;

// What the machine kept the pool from doing: the takes it never heard because no worker could
// be started, and why.
struct UNHEARD {
    std::size_t takes = 0;
    std::string reason;  // "cannot start a worker: Resource temporarily unavailable"
};

using HEAR = std::function<ANALYSIS(std::size_t index)>;
using DONE = std::function<void(std::size_t index, ANALYSIS&& analysis)>;

// Runs hear for each index below count in the workers, at most jobs at once, and calls done in
// this process with each index and its analysis as it finishes (in the order they finish); done
// is called once for every index. A worker that dies while hearing a take is replaced and the
// take heard once more by the new one; if it dies again, or it ran out of cpu_limit_s seconds
// of processor time, the take is reported as skipped with the reason. A worker that cannot be
// started is tried again, a few times over about a second, and the pool goes on with fewer if
// it must; the takes no worker could hear are reported as skipped ("cannot start its analysis:
// ...") and counted in the result.
UNHEARD run_workers(std::size_t count, int jobs, unsigned cpu_limit_s, const HEAR& hear,
                    const DONE& done);

// How the takes are heard, and what the machine kept from being heard so far.
struct HearingPlan {
    int jobs = 1;                                   // takes heard at once
    std::uint64_t longest_us = default_longest_us;  // each take heard for at most this
    bool keep_samples = false;                      // each analysis holds its samples too
    UNHEARD unheard;                                // added to by each analyse_takes
};

// Analyses each file of paths in the workers (analyse_here), as plan says.
void analyse_takes(const std::vector<std::string>& paths, bool whole, HearingPlan& plan,
                   const DONE& done);

// From now on SIGTERM, SIGHUP and SIGINT end this process as they would, once the workers it has
// are stopped. A worker ends by itself when this process ends, however it ends.
void stop_workers_on_signals();

}  // namespace tameval
