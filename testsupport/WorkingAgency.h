// A small agency at work, for the tests that walk every screen: something for each screen
// to show, on the database of either backend.
#pragma once

namespace ado {
class Connection;
}

namespace tw::test {

/// Adds to an upgraded database: the agency "HARBOR CITY" with its lists (state, make,
/// colour, location, zone, item, transaction, phase and tender types), the allocation groups
/// FINE and COURT, officer 100 ROSA QUILL, ordinance 10.12.040, the handhelds Desktop and
/// UNIT1, book 1 (1000-1049) assigned to the desktop and book 2 (2000-2049) to UNIT1, a plate,
/// a chalk mark, and three citations of book 1 issued on 1 September 2004: 1000 outstanding,
/// 1001 paid in cash (its payment row) and 1002 a trial request for 20 September 2004, on
/// docket 1 of that day as its line 1 (an open docket); a new docket 2 for 27 September 2004
/// with no lines, room or judge yet; and a miscellaneous receipt of item 1.
void BuildWorkingAgency(ado::Connection& db);

}  // namespace tw::test
