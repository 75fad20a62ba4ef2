// Barcode drawing. A pattern is a string of width codes, one per element, alternating bar
// and space from a bar: "N" narrow, "W" wide, "1" to "4" (or "A" to "D") one to four
// narrow widths, "0" a zero-width element, "<" short bars from here on, ">" long bars.
#include "reports/engine/clsDrawBarcode.h"

#include <cctype>
#include <cmath>

#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "reports/engine/DrawingDevice.h"

namespace tw::rpt {

namespace {

// Module widths of the 107 Code 128 symbols (the stop symbol has seven elements).
const char* const kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Code 128 symbol values used below: the two start codes, the switches to code sets B and C, FNC1
// and the stop; each one indexes kCode128.
constexpr int kStartB = 104;
constexpr int kStartC = 105;
constexpr int kCodeB = 100;
constexpr int kCodeC = 99;
constexpr int kFnc1 = 102;
constexpr int kStop = 106;

struct Code39Char {
  char c;
  const char* pattern;
};
const Code39Char kCode39[] = {
    {'0', "NNNWWNWNN"}, {'1', "WNNWNNNNW"}, {'2', "NNWWNNNNW"}, {'3', "WNWWNNNNN"}, {'4', "NNNWWNNNW"},
    {'5', "WNNWWNNNN"}, {'6', "NNWWWNNNN"}, {'7', "NNNWNNWNW"}, {'8', "WNNWNNWNN"}, {'9', "NNWWNNWNN"},
    {'A', "WNNNNWNNW"}, {'B', "NNWNNWNNW"}, {'C', "WNWNNWNNN"}, {'D', "NNNNWWNNW"}, {'E', "WNNNWWNNN"},
    {'F', "NNWNWWNNN"}, {'G', "NNNNNWWNW"}, {'H', "WNNNNWWNN"}, {'I', "NNWNNWWNN"}, {'J', "NNNNWWWNN"},
    {'K', "WNNNNNNWW"}, {'L', "NNWNNNNWW"}, {'M', "WNWNNNNWN"}, {'N', "NNNNWNNWW"}, {'O', "WNNNWNNWN"},
    {'P', "NNWNWNNWN"}, {'Q', "NNNNNNWWW"}, {'R', "WNNNNNWWN"}, {'S', "NNWNNNWWN"}, {'T', "NNNNWNWWN"},
    {'U', "WWNNNNNNW"}, {'V', "NWWNNNNNW"}, {'W', "WWWNNNNNN"}, {'X', "NWNNWNNNW"}, {'Y', "WWNNWNNNN"},
    {'Z', "NWWNWNNNN"}, {'-', "NWNNNNWNW"}, {'.', "WWNNNNWNN"}, {' ', "NWWNNNWNN"}, {'*', "NWNNWNWNN"},
    {'$', "NWNWNWNNN"}, {'/', "NWNWNNNWN"}, {'+', "NWNNNWNWN"}, {'%', "NNNWNWNWN"}};

const char* const kInterleaved[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                      "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};

// UPC left-hand (odd parity) digits: space, bar, space, bar module widths. The right-hand
// set has the same widths starting with a bar.
const char* const kUpc[10] = {"3211", "2221", "2122", "1411", "1132", "1231", "1114", "1312", "1213", "3112"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int DigitOf(char c) { return IsDigit(c) ? c - '0' : 0; }

}  // namespace

// 2.75 times the narrow width, rounded: narrow 1 gives 3 pixels, and narrow 4 gives 11.
int clsDrawBarcode::WideWidth(int narrow) { return num::Whole<int>(2.75 * narrow); }

// Weights alternate 3, 1, 3 from the rightmost character. For "12": 2×3 + 1×1 = 7, and (10 − 7) %
// 10 gives '3'; a sum ending in 0 gives '0'.
char clsDrawBarcode::Mod10CheckDigit(const std::string& text) {
  int sum = 0;
  int weight = 3;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    sum += DigitOf(*it) * weight;
    weight = weight == 3 ? 1 : 3;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::vector<int> clsDrawBarcode::Code128Values(const std::string& text) {
  std::vector<int> values;
  size_t i = 0;
  // Each pass either packs a run of digits into code set C or emits one character in code set B.
  while (i < text.size()) {
    size_t run = 0;
    while (i + run < text.size() && IsDigit(text[i + run])) ++run;
    const size_t pairs = run / 2;
    // Only runs of at least six digits (three pairs) switch to set C. An odd run leaves its last
    // digit to set B: seven digits give three pairs, then a switch to B for the seventh.
    if (pairs >= 3) {
      if (values.empty()) {
        values.push_back(kStartC);
        values.push_back(kFnc1);
      } else {
        values.push_back(kCodeC);
      }
      for (size_t p = 0; p < pairs; ++p) values.push_back(DigitOf(text[i + 2 * p]) * 10 + DigitOf(text[i + 2 * p + 1]));
      i += pairs * 2;
      if (i < text.size()) values.push_back(kCodeB);
      continue;
    }
    if (values.empty()) {
      values.push_back(kStartB);
      values.push_back(kFnc1);
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Set B carries codes 32 to 126 as the value c − 32; any other byte is dropped, though the
    // start and FNC1 are already placed.
    if (c >= 32 && c <= 126) values.push_back(c - 32);
    ++i;
  }
  if (values.empty()) return values;
  // The check is the start value plus each later value times its position, modulo 103. With start
  // 104, FNC1 102 at position 1 and data 33 at position 2: 104 + 102 + 66 = 272, and 272 % 103 =
  // 66.
  int64_t sum = values[0];
  for (size_t k = 1; k < values.size(); ++k) sum += static_cast<int64_t>(values[k]) * static_cast<int64_t>(k);
  values.push_back(static_cast<int>(sum % 103));
  values.push_back(kStop);
  return values;
}

std::string clsDrawBarcode::Code128Pattern(const std::vector<int>& values) {
  std::string pattern;
  for (int v : values) pattern += kCode128[v];
  return pattern;
}

std::string clsDrawBarcode::Code39Pattern(const std::string& text) {
  std::string pattern;
  for (char raw : text) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
    for (const Code39Char& known : kCode39) {
      if (known.c != c) continue;
      pattern += known.pattern;
      // Each character's nine elements begin and end on a bar, so this wide element is the space
      // between characters; the stop '*' gets one too, which draws nothing.
      pattern += 'W';
      break;
    }
    // A character the symbology cannot carry is dropped with its gap, so the bars after it
    // keep their order.
  }
  return pattern;
}

std::string clsDrawBarcode::Interleaved25Pattern(const std::string& text) {
  // An odd count gets a leading zero, so that every digit is carried.
  const std::string digits = text.size() % 2 ? "0" + text : text;
  std::string pattern = "NNNN";
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    const char* bars = kInterleaved[DigitOf(digits[i])];
    const char* spaces = kInterleaved[DigitOf(digits[i + 1])];
    for (int k = 0; k < 5; ++k) {
      pattern += bars[k];
      pattern += spaces[k];
    }
  }
  return pattern + "WNNN";
}

std::string clsDrawBarcode::UpcPattern(const std::string& digits) {
  // For 12 digits, half is 6. The three-element start guard plus six four-element digits make 27
  // elements, so the centre guard begins on a space and the right half begins on a bar.
  const size_t half = digits.size() / 2;
  std::string pattern = "111";  // start guard
  for (size_t i = 0; i < half; ++i) {
    // The start guard and the first digit's bars stay long; the left digits after it are short.
    if (i == 1) pattern += '<';
    pattern += kUpc[DigitOf(digits[i])];
  }
  pattern += ">11111";  // centre guard
  for (size_t i = half; i < digits.size(); ++i) {
    // The first right-hand digit turns bars short and the last turns them long again, so the outer
    // digits and every guard are drawn long.
    pattern += i + 1 == digits.size() ? ">" : (i == half ? "<" : "");
    pattern += kUpc[DigitOf(digits[i])];
  }
  return pattern + "111";  // end guard
}

std::string clsDrawBarcode::Pattern(int16_t Symbology, const std::string& Value) {
  if (Value.empty()) return {};
  switch (Symbology) {
    case 0:
      return Code39Pattern("*" + Value + "*");
    case 1: {
      // A 19-character value gets its modulo-10 check appended before encoding; other lengths are
      // encoded as given.
      const std::string text = Value.size() == 19 ? Value + Mod10CheckDigit(Value) : Value;
      const std::vector<int> values = Code128Values(text);
      return values.empty() ? std::string() : Code128Pattern(values);
    }
    case 2:
      return Interleaved25Pattern(Value);
    case 3:
      return UpcPattern(Value + Mod10CheckDigit(Value));
    default:
      return {};
  }
}

void clsDrawBarcode::Draw(int16_t Symbology, DrawingDevice& OnObject, float x, float Y, float Height,
                          int16_t ElementWidth, const std::string& Value, bool paint) {
  const std::string pattern = Pattern(Symbology, Value);
  if (pattern.empty()) return;
  const int16_t mode = OnObject.ScaleMode();
  const float widthBefore = OnObject.ScaleWidth();
  try {
    OnObject.setScaleMode(kScalePixels);
    // Pixels per device unit, found by comparing ScaleWidth before and after the switch to pixels;
    // the position and the height are converted with it.
    const double factor = OnObject.ScaleWidth() / widthBefore;
    const int narrow = ElementWidth <= 0 ? 1 : ElementWidth;
    double px = x * factor;
    const double py = Y * factor;
    const double longBar = std::nearbyint(Height * factor);
    // Short bars stop one text height (of "X", in pixels) above the long ones.
    const double shortBar = longBar - OnObject.TextHeight("X");
    double bar = longBar;
    bool isBar = true;
    if (paint) OnObject.BeginBarcode(Value);
    // isBar flips after every width code, a zero width included, so '0' skips a bar or a space;
    // '<' and '>' change the height without taking a turn.
    for (char code : pattern) {
      int width = 0;
      switch (code) {
        case '<':
          bar = shortBar;
          continue;
        case '>':
          bar = longBar;
          continue;
        case 'N':
          width = narrow;
          break;
        case 'W':
          width = WideWidth(narrow);
          break;
        case '0':
          width = 0;
          break;
        default:
          // '1' to '4' and 'A' to 'D' both map to one to four narrow widths: '3' or 'C' with
          // narrow 2 gives 6 pixels.
          width = (code >= 'A' && code <= 'D' ? code - 'A' + 1 : code - '0') * narrow;
      }
      if (isBar && width > 0) {
        if (paint) {
          OnObject.FillRect(static_cast<float>(px), static_cast<float>(py), static_cast<float>(width),
                            static_cast<float>(bar));
        } else {
          // When only measuring, the position follows each bar, so after the loop it stands at the
          // bottom-right corner of the last bar.
          OnObject.setCurrentX(static_cast<float>(px + width));
          OnObject.setCurrentY(static_cast<float>(py + bar));
        }
      }
      px += width;
      isBar = !isBar;
    }
    if (paint) OnObject.EndBarcode();
  } catch (const Error& e) {
    MsgBox(e.description(), vbOKOnly, "");
  } catch (const std::exception& e) {
    MsgBox(e.what(), vbOKOnly, "");
  }
  // Reached after success and after either caught failure, so the caller's scale mode comes back
  // in both cases.
  OnObject.setScaleMode(mode);
}

}  // namespace tw::rpt
