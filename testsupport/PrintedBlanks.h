// The blanks a printed piece shows where a value it names was unset, found in the text
// pdftotext reads back from the print capture: the printed-pieces tests look for them with
// every optional value unset, and for the values themselves with the values set.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace tw::test {

/// The text with every run of blanks and line breaks made one blank.
inline std::string FlatText(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (!(blank && (out.empty() || out.back() == ' '))) out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

/// The empty blanks of a printed text (pdftotext's, laid out or not), each as the words
/// around it: a word that wants a value followed by another such word or a stop ("of by",
/// "for ,"), a label followed directly by another label or the end of its line ("Reference:
/// Dated:", "Notes:"), a lone comma, and a slash or plus with an amount on one side only
/// ("0.00 /"). Empty when there is none.
inline std::vector<std::string> EmptyBlanks(const std::string& text) {
  static const std::regex flatBlanks[] = {
      std::regex(R"(\b(of|at|for|on|by|from) (of|at|for|on|by|and|from)\b)"),
      std::regex(R"(\b(of|at|for|on|by|from) [.,;:])"),
      std::regex(R"(\b[A-Z][a-z]+: [A-Z][a-z]+:)"),
      std::regex(R"((^| ),( |$))"),
      std::regex(R"(\d [/+] ?($|[^\d $]))"),
      std::regex(R"((^|[^\d ]) ?[/+] \d)"),
  };
  static const std::regex lineBlanks[] = {std::regex(R"([A-Za-z]:\s*$)"), std::regex(R"((^|\s)[/+,]\s*$)")};
  std::vector<std::string> found;
  const std::string flat = FlatText(text);
  for (const std::regex& blank : flatBlanks)
    for (std::sregex_iterator it(flat.begin(), flat.end(), blank), end; it != end; ++it) {
      const size_t at = static_cast<size_t>(it->position());
      const size_t from = at < 20 ? 0 : at - 20;
      found.push_back(flat.substr(from, at - from + it->length() + 20));
    }
  size_t start = 0;
  while (start <= text.size()) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    const std::string line = text.substr(start, stop - start);
    for (const std::regex& blank : lineBlanks)
      if (std::regex_search(line, blank)) found.push_back(line);
    start = stop + 1;
  }
  return found;
}

}  // namespace tw::test
