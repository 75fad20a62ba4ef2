// Choosing the provider a connection string names.
#include "platform/ado/Provider.h"

#include <algorithm>
#include <cctype>

#include "platform/ado/AdoError.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/PostgreSQLProvider.h"
#include "platform/ado/SQLiteProvider.h"

namespace ado {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::unique_ptr<Provider> CreateProvider(const ConnectionString& connection) {
  std::string name = connection.Get("Provider", "");
  std::string lower = Lower(name);
  while (!lower.empty() && lower.back() == ' ') lower.pop_back();
  if (lower.empty() || lower == "sqlite" || lower == "sqlite3") return std::make_unique<SQLiteProvider>();
  if (lower == "postgresql" || lower == "postgres" || lower == "pgsql") return std::make_unique<PostgreSQLProvider>();
  if (lower.find("jet") != std::string::npos || lower.find("ace.oledb") != std::string::npos)
    Raise(errors::ProviderNotFound, "ADODB.Connection",
          "The Access database engine (" + name +
              ") is not available here. Use Provider=SQLite (Data Source=FILE) or "
              "Provider=PostgreSQL in the connection string.");
  Raise(errors::ProviderNotFound, "ADODB.Connection");
}

int32_t FindColumn(const std::vector<ColumnInfo>& columns, std::string_view name) {
  // Names are compared folding ASCII letters only, byte by byte: fast enough to look
  // a field up by name for every value read.
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; };
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string& candidate = columns[i].name;
    if (candidate.size() != name.size()) continue;
    size_t k = 0;
    while (k < name.size() && fold(static_cast<unsigned char>(candidate[k])) ==
                                  fold(static_cast<unsigned char>(name[k])))
      ++k;
    if (k == name.size()) return static_cast<int32_t>(i);
  }
  return -1;
}

std::string QuoteIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace ado
