// What the payment tests read back from the database, on a connection of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ado {
class Connection;
}

namespace tw::test {

/// The first column of the first row ("-" for Null, "<none>" when there is no row).
std::string FirstValue(const std::shared_ptr<ado::Connection>& connection, const std::string& sql);

/// The citation's Detail rows as "type amount alloc" lines in entry order ("-" for no word).
std::string DetailRows(const std::shared_ptr<ado::Connection>& connection, int32_t citation);

}  // namespace tw::test
