// Numbers named in a sentence: runs of neighbours as "1 to 4", the rest as a list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

/// `numbers` (rising) as a clerk reads them: "3", "1 and 3", "1 to 4", "1, 3 and 5 to 7".
inline std::string ListedNumbers(const std::vector<int32_t>& numbers) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < numbers.size();) {
    size_t end = i;
    while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1) ++end;
    if (end >= i + 2) {
      parts.push_back(std::to_string(numbers[i]) + " to " + std::to_string(numbers[end]));
    } else {
      for (size_t k = i; k <= end; ++k) parts.push_back(std::to_string(numbers[k]));
    }
    i = end + 1;
  }
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text;
}

}  // namespace tw
