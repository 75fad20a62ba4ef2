// Small helpers the process screen and its dialogs share.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QString>

class QDialog;
class QWidget;

namespace ado {
class Recordset;
}

namespace tw {

class Variant;

namespace process {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

/// A design measure in twips (1/1440 inch) as pixels at the widget's screen resolution.
int Px(const QWidget* widget, double twips);

/// The text with every occurrence of `what` replaced (exact case); the search goes on after
/// each inserted text.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with);

/// Makes every showing of the dialog come to the front, active, with the focus on its first
/// control, also where no window manager raises a window that is shown again. The first
/// control is what `first` answers when given (and it answers one), else the first visible,
/// enabled one in tab order.
void RaiseWhenShown(QDialog& dialog, std::function<QWidget*()> first = {});

/// The box of a process's failure: the error's description alone, OK only, titled `caption`
/// (the program's title when empty). The error's source is left out: it names a part of the
/// program, which tells a clerk nothing, and the description says what went wrong. A request's
/// failure raised by RecordsetOf or ValueOf has been told in the request's own box: its words
/// are not shown again (AlreadyTold).
void ShowProcessError(const std::string& description, const std::string& caption = {});

/// A column as text: Null and Empty read as the empty text.
std::string Text(ado::Recordset& rows, const char* column);

/// The record set a request answered; raises when it answered none: the request's failure in
/// the words its box showed (RaiseRequestFailure), for the process to record.
std::shared_ptr<ado::Recordset> RecordsetOf(const Variant& answer);

/// The value of the ObjVal a request answered; raises as RecordsetOf when it answered none.
Variant ValueOf(const Variant& answer);

}  // namespace process
}  // namespace tw
