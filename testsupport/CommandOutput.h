// What a shell command writes to its standard output, for the tests that read PDF files and
// barcodes back through poppler's tools and zbarimg.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace tw::test {

/// The command's standard output, with the line breaks at its end removed.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

/// The text of a PDF file as poppler's pdftotext lays it out.
inline std::string PdfText(const std::filesystem::path& pdf) {
  return CommandOutput("pdftotext -layout '" + pdf.string() + "' -");
}

}  // namespace tw::test
