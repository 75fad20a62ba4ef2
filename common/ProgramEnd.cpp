// The program's close asked while it works, and the work it stops.
#include "common/ProgramEnd.h"

namespace tw {
namespace {
int underWay = 0;
bool endAsked = false;
}  // namespace

WorkUnderWay::WorkUnderWay() { ++underWay; }
WorkUnderWay::~WorkUnderWay() { --underWay; }

bool WorkIsUnderWay() { return underWay > 0; }

void SetProgramEndAsked(bool asked) { endAsked = asked; }

bool ProgramEndAsked() { return endAsked; }

}  // namespace tw
