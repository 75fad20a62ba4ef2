// The shared edit-control behaviour of one form: a sink (clsGeneric) for each of its text
// boxes, combo boxes, check boxes, option buttons and list views, and its controls set in
// the user's preferred display font.
#pragma once

#include <memory>
#include <vector>

#include <QPointer>
#include <QString>

class QWidget;

namespace tw {

class clsGeneric;

/// The collection of a form's sinks. A form keeps one for its lifetime and calls
/// AddControls once while it loads; ending the collection ends every sink.
class clsGenerics {
 public:
  clsGenerics();
  ~clsGenerics();
  clsGenerics(const clsGenerics&) = delete;
  clsGenerics& operator=(const clsGenerics&) = delete;

  /// Tracks every text box, combo box, check box, option button and list view of
  /// `NewForm` (in the order of its widget tree, frames and tab pages included; the parts
  /// inside a spin box, combo box or list are not controls of their own), and, when the
  /// settings object holds a preferred font, sets that font on every control and scales
  /// the controls that no layout places by the font's point size over 9.
  void AddControls(QWidget* NewForm);

  /// The form whose controls are tracked; every sink added later reports to it.
  void setOnform(QWidget* form);
  QWidget* Onform() const { return form_; }

  /// Creates a sink for `control` (see clsGeneric::setCtlAny), reporting to Onform, and
  /// appends it under `key`, or without a key when `key` is empty. Raises 457 when the key
  /// is in use.
  clsGeneric& Add(QWidget* control, const QString& key = QString());
  /// The number of sinks.
  int Count() const;
  /// The sink at a 1-based position; raises 9 (subscript out of range) when there is none.
  clsGeneric& Item(int Index);
  /// The sink under a key (case-insensitive); raises 5 when no sink has it.
  clsGeneric& Item(const QString& key);
  /// Removes (and ends) the sink at a 1-based position; raises 9 when there is none.
  void Delete(int Index);
  /// Removes (and ends) the sink under a key; raises 5 when no sink has it.
  void Delete(const QString& key);
  /// Every sink in order, for iteration.
  std::vector<clsGeneric*> NewEnum() const;

 private:
  struct Entry {
    QString key;
    std::unique_ptr<clsGeneric> sink;
  };

  size_t PositionOf(int Index) const;
  size_t PositionOf(const QString& key) const;
  void Walk(QWidget* parent);

  QPointer<QWidget> form_;
  std::vector<Entry> sinks_;
};

}  // namespace tw
