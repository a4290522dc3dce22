#pragma once

// The run of a planned call: the jobs converted a few at a time (--jobs) and taken in input order, their
// files put in place (a batch's pairs together), their tables and charts written, and what they did said,
// in input order.

#include "CallPlan.h"

#include <iosfwd>
#include <vector>

namespace cli {

// Runs the planned jobs; the exit code. Progress lines go to err only when showProgress is set.
int runJobs(const Options& options, const std::vector<Job>& jobs, std::ostream& out, std::ostream& err,
            bool showProgress);

} // namespace cli
