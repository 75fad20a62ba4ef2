// The statement that fills the late-payment date of every citation that has none: the
// citation date plus the due days of configuration element 103/10, or the citation date
// itself when the agency has no such element. Header-only, so that the benchmark times the
// very statement the citation import runs.
#pragma once

#include <string>

namespace tw::conduit {

inline std::string LatePayStatement(bool sqlite) {
  const std::string exists = "exists (select 1 from config where ConfigID = 103 and ElementID = 10)";
  // SQLite keeps a date at midnight as its day alone and any other moment with its time,
  // as the citation's own dates are written.
  const std::string due =
      sqlite ? "(select case when time(citation.CitDate) = '00:00:00'"
               " then date(citation.CitDate, ElementLong || ' days')"
               " else datetime(citation.CitDate, ElementLong || ' days') end"
               " from config where ConfigID = 103 and ElementID = 10)"
             : "citation.CitDate + (select ElementLong from config where ConfigID = 103 and ElementID = 10)"
               " * interval '1 day'";
  return "update citation set LatePayDate = case when " + exists + " then " + due +
         " else citation.CitDate end where LatePayDate is null";
}

}  // namespace tw::conduit
