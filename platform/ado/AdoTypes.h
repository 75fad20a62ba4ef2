// Constants of the data-access layer: cursor, lock, state and field types, and the
// error numbers that callers test.
#pragma once

#include <cstdint>

namespace ado {

enum CursorLocationEnum : int32_t { adUseServer = 2, adUseClient = 3 };

enum CursorTypeEnum : int32_t {
  adOpenUnspecified = -1,
  adOpenForwardOnly = 0,
  adOpenKeyset = 1,
  adOpenDynamic = 2,
  adOpenStatic = 3,
};

enum LockTypeEnum : int32_t {
  adLockUnspecified = -1,
  adLockReadOnly = 1,
  adLockPessimistic = 2,
  adLockOptimistic = 3,
  adLockBatchOptimistic = 4,
};

enum ObjectStateEnum : int32_t { adStateClosed = 0, adStateOpen = 1 };

enum EditModeEnum : int32_t { adEditNone = 0, adEditInProgress = 1, adEditAdd = 2, adEditDelete = 4 };

/// Field types, from the declared column types.
enum DataTypeEnum : int32_t {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,  // named only: no provider reports it
  adBoolean = 11,
  adVariant = 12,
  adTinyInt = 16,
  adUnsignedTinyInt = 17,
  adBigInt = 20,
  adChar = 129,
  adDBDate = 133,  // named only: no provider reports it
  adDBTimeStamp = 135,
  adVarChar = 200,
  adLongVarChar = 201,
};

/// The database the connection speaks to; the broker chooses its SQL dialect from it.
enum class Backend { SQLite, PostgreSQL };

/// Error numbers raised by the layer (as tw::Error numbers).
namespace errors {
/// "Item cannot be found in the collection corresponding to the requested name or ordinal."
inline constexpr int32_t ItemNotFound = 3265;
/// A text longer than its column.
inline constexpr int32_t FieldTooSmall = 3163;
/// "Either BOF or EOF is True, or the current record has been deleted. ..."
inline constexpr int32_t NoCurrentRecord = 3021;
/// "Operation is not allowed when the object is closed."
inline constexpr int32_t ObjectClosed = 3704;
/// "Operation is not allowed when the object is open."
inline constexpr int32_t ObjectOpen = 3705;
/// "Provider cannot be found. It may not be properly installed."
inline constexpr int32_t ProviderNotFound = 3706;
/// "The connection cannot be used to perform this operation. ..."
inline constexpr int32_t ConnectionClosed = 3709;
/// "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."
inline constexpr int32_t InvalidArgument = 3001;
/// "Operation is not allowed in this context."
inline constexpr int32_t IllegalOperation = 3219;
/// "Current Recordset does not support updating. ..."
inline constexpr int32_t NotUpdatable = 3251;
/// The database file cannot be found or opened.
inline constexpr int32_t CannotOpenFile = 3024;
/// A failure reported by the database, with the database's own message.
inline constexpr int32_t ProviderError = -2147467259;  // 0x80004005
/// "Row cannot be located for updating. Some values may have been changed since it was last read."
inline constexpr int32_t RowChanged = -2147217864;  // 0x80040E38
/// A table without a key whose original values match more than one row.
inline constexpr int32_t RowNotUnique = -2147217887;  // 0x80040E21
}  // namespace errors

}  // namespace ado
