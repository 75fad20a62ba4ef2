// The payment screens in the program's table of mode forms.
#include "desktop/payments/PaymentScreens.h"

#include "desktop/payments/frmOPDetail.h"
#include "desktop/payments/frmOPMisc.h"
#include "desktop/payments/frmOPPosting.h"
#include "desktop/payments/frmOPQuick.h"
#include "desktop/shell/ModeFormTable.h"

namespace tw {

void AddPaymentScreens(ModeFormTable& screens) {
  screens.Add(14, "frmOPDetail", [] { return new frmOPDetail(); });
  screens.Add(15, "frmOPQuick", [] { return new frmOPQuick(); });
  screens.Add(19, "frmOPPosting", [] { return new frmOPPosting(); });
  screens.Add(20, "frmOPMisc", [] { return new frmOPMisc(); });
}

}  // namespace tw
