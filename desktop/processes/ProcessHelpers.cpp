/*
 * Holds small helpers for the process screen. A show-time event filter raises a dialog and sets
 * its first focus. Other helpers convert twips to pixels and replace text. The rest unwrap a
 * broker answer into a recordset or value, raising the request's failure, and show a process error
 * unless that failure was already told.
 */
#include "desktop/processes/ProcessHelpers.h"

#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include "broker/BrokerMessageBox.h"
#include "broker/ObjVal.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Text.h"
#include "common/Variant.h"
#include "platform/ado/Recordset.h"
#include "ui/UserInterface.h"

namespace tw::process {
namespace {

// Parented to the dialog, so the filter is deleted along with it.
class RaiseOnShow : public QObject {
 public:
  RaiseOnShow(QDialog& dialog, std::function<QWidget*()> first)
      : QObject(&dialog), dialog_(dialog), first_(std::move(first)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &dialog_ && event->type() == QEvent::Show) {
      dialog_.raise();
      dialog_.activateWindow();
      // If `first` answers nullptr, focus falls back to the tab-order search.
      if (QWidget* chosen = first_ ? first_() : nullptr) {
        chosen->setFocus(Qt::TabFocusReason);
        return false;
      }
      // Walks the focus chain from the dialog until it comes back round to the dialog.
      for (QWidget* w = dialog_.nextInFocusChain(); w && w != &dialog_; w = w->nextInFocusChain()) {
        if (w->isVisibleTo(&dialog_) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
          w->setFocus(Qt::TabFocusReason);
          break;
        }
      }
    }
    // Never consumes the event, so the dialog still handles its own Show.
    return false;
  }

 private:
  QDialog& dialog_;
  std::function<QWidget*()> first_;
};

}  // namespace

void RaiseWhenShown(QDialog& dialog, std::function<QWidget*()> first) {
  dialog.installEventFilter(new RaiseOnShow(dialog, std::move(first)));
}

// At 96 dpi, 120 twips gives 8 pixels and 1440 twips gives 96.
int Px(const QWidget* widget, double twips) { return num::Truncate(twips * widget->logicalDpiX() / 1440.0); }

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  // Each search resumes past the inserted text. Replacing "a" with "aa" in "ab" gives "aab" and
  // ends, rather than looping.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

std::string Text(ado::Recordset& rows, const char* column) {
  return TextOrEmpty(rows.Fields(column).Value());
}

std::shared_ptr<ado::Recordset> RecordsetOf(const Variant& answer) {
  auto rows = answer.as<ado::Recordset>();
  // An answer that holds no recordset raises the request's failure and returns nothing.
  if (!rows) RaiseRequestFailure(kRequestAnsweredNothing, "Processes");
  return rows;
}

Variant ValueOf(const Variant& answer) {
  auto value = answer.as<ObjVal>();
  if (!value) RaiseRequestFailure(kRequestAnsweredNothing, "Processes");
  return value->Value();
}

void ShowProcessError(const std::string& description, const std::string& caption) {
  // A request's failure has been told in the request's own box.
  if (AlreadyTold(description)) return;
  UI().MsgBox(Q(description), vbOKOnly, Q(caption));
}

}  // namespace tw::process
