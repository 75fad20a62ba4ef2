// The desktop tables the conduit reads and writes, with the columns each binds. Every
// recordset is opened on the run's one connection with the statement its step gives.
#pragma once

#include <string>
#include <vector>

#include "platform/odbc/Recordset.h"

namespace tw::conduit {

enum class ColumnKind { Long, Short, DateTime, Text, Bytes };

struct BoundColumn {
  const char* name;
  ColumnKind kind;
};

struct Binding {
  const char* className;  ///< the name the log and the trace use
  const char* table;
  std::vector<BoundColumn> columns;
};

/// The bindings of this build (TarnwickCN binds fewer citation and plate columns).
const Binding& BookBinding();
const Binding& CitationBinding();
const Binding& ConfigBinding();
const Binding& EChalkBinding();
const Binding& HandheldBinding();
const Binding& HhmodBinding();
const Binding& OfficerBinding();
const Binding& OrdinanceBinding();
const Binding& PlateBinding();

/// A recordset over one binding's table. Rows are written back through the binding's
/// table (the change-table binding names its table per statement).
class BoundRecordset : public odbc::Recordset {
 public:
  BoundRecordset(odbc::Database& db, const Binding& binding) : odbc::Recordset(db), binding_(binding) {}
  /// Opens the statement; `table` replaces the binding's table (the change tables).
  void Open(const std::string& sql, const std::string& table = {});
  /// Whether the binding has this column (case ignored).
  bool Binds(const std::string& column) const;
  const Binding& binding() const { return binding_; }

 private:
  const Binding& binding_;
};

}  // namespace tw::conduit
