// IReport: the one interface through which the desktop program drives every report class,
// in this order: Init with the broker, (Title and GetParms for a parameter dialog), Setup
// with the output device and the agency's name, Begin, then release. The registry creates
// report classes by their class name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Variant.h"
#include "reports/engine/clsParameters.h"

namespace tw {
class Broker;
}

namespace tw::rpt {

class IReport {
 public:
  virtual ~IReport() = default;
  /// Keeps the broker as ReportBroker and works out the title.
  virtual void Init(std::shared_ptr<Broker> DBBroker) = 0;
  /// Stores what it is given; an Empty argument leaves the stored value as it was.
  virtual void Setup(const Variant& OutputDevice, const Variant& Company, const Variant& SubTitle,
                     const Variant& FromPage, const Variant& ThruPage) = 0;
  /// Stores the page layout Begin hands to the engine.
  virtual void PageSetup(float Width, float Height, float LeftMargin, float RightMargin, float TopMargin,
                         float BottomMargin, float Overflow) = 0;
  /// The names of the values Begin expects in Parms, in order.
  virtual std::vector<std::string> ParmNames() = 0;
  /// Previews (true) or prints the report; the engine lives only inside the call.
  virtual void Begin(bool Preview, const std::vector<Variant>& Parms) = 0;
  virtual std::string Title() = 0;
  /// The report's parameters for the parameter dialog; nullptr for a report that has none.
  virtual std::shared_ptr<clsParameters> GetParms() = 0;
};

/// Makes a report class.
using ReportFactory = std::function<std::unique_ptr<IReport>()>;

/// Adds a report class to the registry under its class name (the listing and summary report
/// libraries call it once per class at load time). A name already there is replaced.
void RegisterReport(const std::string& className, ReportFactory factory);
/// A new report of the class (any case); nullptr for a name not registered.
std::unique_ptr<IReport> CreateReport(const std::string& className);
/// The registered class names, in the order they were added.
std::vector<std::string> ReportClasses();

}  // namespace tw::rpt
