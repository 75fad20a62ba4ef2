// What the notice letters and the court requests share: the letters' date form and the box
// for a template that will not open.
#pragma once

#include <string>

#include <QString>

#include "common/Variant.h"

namespace tw::process {

/// A date of a letter, "Mar 05, 2004"; empty for a null.
std::string LetterDate(const Variant& value);

/// "Unable to load <path>.  May be missing or corrupted".
QString UnableToLoad(const QString& path);

/// UnableToLoad's text in its box.
void ShowUnableToLoad(const QString& path);

}  // namespace tw::process
