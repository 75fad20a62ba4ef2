// Purging closed citations (Major 11): their owner and operator data past one age, the
// citations themselves past a longer one.
#pragma once

#include "desktop/processes/ProcArchive.h"

namespace tw {

/// Removes owner data, then deletes old closed citations, a page at a time.
class ProcPurge : public ClosedCitationsProcess {
 public:
  bool Mark() override;

 protected:
  const char* DoneWord() const override { return "purged"; }
  const char* AgainWord() const override { return "Purge"; }
};

}  // namespace tw
