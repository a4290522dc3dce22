#pragma once

// The run of a planned call: each job converted in input order, its files put in place (a batch's pairs
// together), its tables and chart written, and what it did said, in input order.

#include "CallPlan.h"

#include <iosfwd>
#include <vector>

namespace cli {

// Runs the planned jobs; the exit code. Progress lines go to err only when showProgress is set.
int runJobs(const Options& options, const std::vector<Job>& jobs, std::ostream& out, std::ostream& err,
            bool showProgress);

} // namespace cli
