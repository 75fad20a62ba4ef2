// The receipts. The receipt templates and their printing are still to come; until then a
// posted transaction or rapid payment prints nothing.
#include "desktop/payments/frmDetail.h"
#include "desktop/payments/frmOPQuick.h"

namespace tw {

void PrintTransactionReceipt(frmDetail&) {}

void PrintRapidReceipt(frmOPQuick&) {}

}  // namespace tw
