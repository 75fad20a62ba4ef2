// bench_archive_city: the archive of a large city's million closed citations, every one
// past the archive age and none archived yet, against the bare archive doing the same reads
// and writes (bench/CityStep.h, bench/ClosedSteps.h). Prints "ratio archive_city VALUE" and
// "ratio archive_city_pg VALUE".
#include "bench/CityStep.h"

namespace {

int64_t BareArchive(const std::function<int64_t(int, int32_t, bench::closed::Write)>& pass) {
  return bench::closed::BareArchive(pass, bench::city::kAgeDays);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::city::BenchClosedStep(argc, argv, {tw::eProcArchive, "archive_city", &BareArchive});
}
