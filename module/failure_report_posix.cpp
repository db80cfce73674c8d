#include "module/failure_report.h"

namespace tovrel {

// A call's failure is its answer, 0: there is nowhere else to say it that
// is not the host's own (its standard error is its user's terminal).
void ReportFailure(std::string_view, std::string_view) noexcept {}

}  // namespace tovrel
