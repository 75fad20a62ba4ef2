// The transaction receipt. The receipt templates and their printing come with the receipts
// screens; until then a posted transaction prints nothing.
#include "desktop/payments/frmDetail.h"

namespace tw {

void PrintTransactionReceipt(frmDetail&) {}

}  // namespace tw
