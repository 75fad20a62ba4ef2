// The print capture read back: the PDF files a run printed, in the order printed, and their
// text as pdftotext reads it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tw::test {

/// The output of a shell command.
inline std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    ::pclose(pipe);
  }
  return text;
}

/// The PDF files of the capture folder, in the order printed (their names count up).
inline std::vector<std::filesystem::path> PrintedFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

/// A PDF file's text (pdftotext -layout).
inline std::string PdfText(const std::filesystem::path& pdf) {
  return CommandOutput("pdftotext -layout '" + pdf.string() + "' -");
}

/// A PDF file's page count.
inline int PdfPages(const std::filesystem::path& pdf) {
  const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "' | sed -n 's/^Pages: *//p'");
  return info.empty() ? 0 : std::stoi(info);
}

}  // namespace tw::test
