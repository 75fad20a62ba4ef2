// Where a run draws: the platform's current printer, a printer by name, or a device object
// (a picture box, the recording device), as OutputDevice holds them.
#pragma once

#include <memory>
#include <string>

#include "common/Variant.h"
#include "reports/engine/DrawingDevice.h"

namespace tw::rpt {

/// The platform's printer object ("Printer"): a run on it prints on the current printer.
Variant Printer();

/// The device a run on `outputDevice` draws on: the object itself for a device object, a
/// new print job on the current printer for the printer object or a printer name; nullptr
/// for any other value. A print job that cannot be opened raises error 482.
std::shared_ptr<DrawingDevice> DeviceFor(const Variant& outputDevice);

/// The output device for a printer assignment (the "REPORT" printer of a report run): the
/// platform's printer object for "DEFAULT" or an empty name (any case, blanks around it
/// ignored), which prints on the current printer; otherwise the printer's name as text. The
/// one rule by which every caller of a report chooses its device.
Variant AssignedDevice(const std::string& printerName);

/// The output device a report hands its engine: `device` itself when it is a printer name
/// or a device object; raises 13 (Type mismatch) for anything else, such as a report set up
/// without a device, before anything prints.
const Variant& RequireDevice(const Variant& device, const std::string& source);

/// For a printer name, makes the installed printer of that name (any case) the current
/// printer for the scope's life and puts the previous one back afterwards. A name that
/// matches no printer leaves the current printer as it is.
class CurrentPrinterScope {
 public:
  explicit CurrentPrinterScope(const Variant& outputDevice);
  ~CurrentPrinterScope();
  CurrentPrinterScope(const CurrentPrinterScope&) = delete;
  CurrentPrinterScope& operator=(const CurrentPrinterScope&) = delete;

 private:
  std::string noted_;
};

/// Makes the printer named `name` (compared without regard to case) the current printer;
/// nothing for an empty name or one that matches none.
void SelectPrinter(const std::string& name);

}  // namespace tw::rpt
