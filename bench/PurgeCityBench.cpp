// bench_purge_city: a whole purge run (the owner-data passes, then the deletion passes) over
// a large city's million closed citations, every one past both ages, against the bare purge
// doing the same reads and writes (bench/CityStep.h, bench/ClosedSteps.h). Prints
// "ratio purge_city VALUE" and "ratio purge_city_pg VALUE".
#include "bench/CityStep.h"

namespace {

int64_t BarePurge(const std::function<int64_t(int, int32_t, bench::closed::Write)>& pass) {
  return bench::closed::BarePurge(pass, bench::city::kAgeDays, bench::city::kAgeDays);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::city::BenchClosedStep(argc, argv, {tw::eProcPurge, "purge_city", &BarePurge});
}
