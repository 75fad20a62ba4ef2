// The progress box of a report run, as the engine sees it: a status text in, whether the
// clerk asked to cancel out. The box itself is Dialog (a Qt widget, Dialog.h).
#pragma once

#include <string>

namespace tw::rpt {

/// Shows `text` in the shared progress box (showing the box) and answers whether Cancel was
/// pressed since the box was loaded. An empty text closes the box and clears the request.
bool ProgressStatus(const std::string& text);

}  // namespace tw::rpt
