// The receipts. The receipt templates and their printing are still to come; until then a
// posted transaction, rapid payment or miscellaneous receipt prints nothing.
#include "desktop/payments/frmDetail.h"
#include "desktop/payments/frmOPMisc.h"
#include "desktop/payments/frmOPQuick.h"

namespace tw {

void PrintTransactionReceipt(frmDetail&) {}

void PrintRapidReceipt(frmOPQuick&) {}

void PrintMiscReceipt(frmOPMisc&) {}

}  // namespace tw
