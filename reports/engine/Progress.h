// The progress box of a report run, as the engine sees it: a status text in, whether the
// clerk asked to cancel out. The box itself is Dialog (a Qt widget, Dialog.h).
#pragma once

#include <string>

namespace tw::rpt {

/// Shows `text` in the shared progress box (showing the box) and answers whether Cancel was
/// pressed since the box was loaded. An empty text closes the box and clears the request.
/// `hearsEscape`: the clerk's Escape, after a look at the box, cancels as Cancel does, wherever
/// it was typed (a run that no window on screen waits on: a print).
bool ProgressStatus(const std::string& text, bool hearsEscape = false);

}  // namespace tw::rpt
