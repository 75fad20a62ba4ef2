// Keeping a window's place and size between runs, in the per-user settings under the
// program's title, section "Settings", as the form's name + Left, Top, Width, Height (twips).
#pragma once

class QWidget;

namespace tw {

/// Moves `form` to its stored place (default 1000, 1000 twips) and, unless it is a fixed
/// tool window other than the main window (frmMain), gives it its stored size (default
/// 6500 by 6500 twips). A stored value that a window cannot take (no number, infinite, beyond
/// the coordinates of any screen, a size below one pixel) is ignored: that measure takes its
/// default. Nothing here fails: a stored place never stops a start.
/// The window then lies inside the available area of the screen it is on (the primary
/// screen when it is on none): moved the least that does it, and made smaller when it is
/// larger than that area.
void RestoreFormPosition(QWidget& form);

/// True when a usable place or size of `form` was stored (by an earlier SaveFormPosition);
/// false also when the settings cannot be read.
bool HasStoredPosition(const QWidget& form);

/// Stores the place and size of `form`; nothing when it is minimised, so the last normal
/// place is restored at the next start.
void SaveFormPosition(QWidget& form);

}  // namespace tw
