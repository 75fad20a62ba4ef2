// Masks the password of an ODBC connect string.
#include "platform/odbc/MaskedConnectString.h"

#include <algorithm>
#include <cctype>

namespace tw::odbc {

namespace {

// Keys are compared trimmed and lower-cased, so " PWD " and "Password" both match.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string MaskedConnectString(std::string_view connect) {
  std::string out;
  size_t i = 0;
  while (i < connect.size()) {
    size_t eq = connect.find('=', i);
    size_t semi = connect.find(';', i);
    // This part has no '=' before its ';' or the end of the string.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      // A part without a value: copy it through.
      size_t end = semi == std::string_view::npos ? connect.size() : semi + 1;
      out.append(connect.substr(i, end - i));
      i = end;
      continue;
    }
    std::string key = Trimmed(connect.substr(i, eq - i));
    // The key is copied exactly as written, spacing and '=' included; only the value may be
    // replaced.
    out.append(connect.substr(i, eq + 1 - i));
    size_t v = eq + 1;
    size_t end;  // one past the value
    size_t lead = v;
    while (lead < connect.size() && connect[lead] == ' ') ++lead;
    if (lead < connect.size() && connect[lead] == '{') {
      // A braced value runs to the closing brace ("}}" stands for one brace) and may hold ';'.
      end = lead + 1;
      while (end < connect.size()) {
        if (connect[end] == '}') {
          if (end + 1 < connect.size() && connect[end + 1] == '}') {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
      // Text after the closing brace, up to the next ';', still belongs to the value. An unclosed
      // brace runs to the end of the string.
      size_t s = connect.find(';', end);
      end = s == std::string_view::npos ? connect.size() : s;
    } else {
      // Here semi lies after eq, because the earlier branch took the case where it came first.
      end = semi == std::string_view::npos ? connect.size() : semi;
    }
    // Example: "UID=a;PWD={x;y}};z};DSN=d" reads the braced value "{x;y}};z}", which holds a
    // doubled brace and two ';'. The result is "UID=a;PWD=****;DSN=d".
    if (key == "pwd" || key == "password")
      out.append("****");
    else
      out.append(connect.substr(v, end - v));
    // The ';' is put back only where the input had one, so a trailing ';' is kept.
    if (end < connect.size()) out.push_back(';');
    // Steps past the ';'. At the end of the string this exceeds size() and ends the loop.
    i = end + 1;
  }
  return out;
}

}  // namespace tw::odbc
