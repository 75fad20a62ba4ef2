// The clerk's close of the program while it works on behalf of an earlier key (a report that
// formats or prints, a wait for another program): the work stops at its next look, as its own
// Cancel stops it, and the close is carried out once the work is over.
#pragma once

namespace tw {

/// Marks, while it lives, work that the program's close stops at its next look rather than
/// carry on after the window is gone: a report's run (its formatting, its printing).
class WorkUnderWay {
 public:
  WorkUnderWay();
  ~WorkUnderWay();
  WorkUnderWay(const WorkUnderWay&) = delete;
  WorkUnderWay& operator=(const WorkUnderWay&) = delete;
};

/// Whether such work runs now, on any level.
bool WorkIsUnderWay();

/// Notes that the clerk closed the program's main window while work ran (`asked`), or that the
/// close has been carried out or refused (false). While it is noted, the work under way stops at
/// its next look, and any wait for another program ends as its Cancel ends it.
void SetProgramEndAsked(bool asked);
/// Whether a close of the program waits for the work under way to stop.
bool ProgramEndAsked();

}  // namespace tw
