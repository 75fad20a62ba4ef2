// The in-memory settings hive and its INI text form.
#include "platform/settings/SettingsData.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tw {

namespace {

// Folds only ASCII capitals, so name matching is case-blind for ASCII letters and byte-exact for
// everything else.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips only spaces and tabs; the line readers have already split off CR and LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Drops empty components, so that doubled, leading and trailing separators mean nothing.
std::string Normalize(std::string_view path) {
  std::string out;
  size_t start = 0;
  // The `<=` lets the loop take the last component, which has no backslash after it. Example:
  // "\A\\B\" yields the pieces "", "A", "", "B" and "", and only the non-empty ones are joined,
  // giving "A\B".
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      if (!out.empty()) out += '\\';
      out.append(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

// True when `path` is `ancestor` itself or lies below it (both normalised).
bool IsAtOrBelow(std::string_view path, std::string_view ancestor) {
  // The empty ancestor is the root, which every key lies below.
  if (ancestor.empty()) return true;
  if (path.size() < ancestor.size()) return false;
  if (!SettingsData::SameName(path.substr(0, ancestor.size()), ancestor)) return false;
  // The backslash test keeps "AB" from counting as below "A".
  return path.size() == ancestor.size() || path[ancestor.size()] == '\\';
}

// Length, in characters, of the leading components that two normalised paths share.
size_t CommonComponents(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  size_t last = 0;
  // `last` remembers the most recent shared separator, so a mismatch inside a component falls back
  // to the end of the previous whole component. Example: "A\BC" against "A\BD" stops at index 3
  // and answers 1, the length of "A".
  while (i < n && Lower(a[i]) == Lower(b[i])) {
    if (a[i] == '\\') last = i;
    ++i;
  }
  // Both strings ran out or reached a separator at n, so the shorter one is a whole leading part
  // of the other. Example: "A\B" against "A\B\C" answers 3. "A" against "AB" answers 0, because
  // 'B' follows in the second.
  if (i == n && (a.size() == n || a[n] == '\\') && (b.size() == n || b[n] == '\\')) return n;
  return last;
}

// A top-level key's parent is the empty path, the root.
std::string ParentOf(std::string_view normalPath) {
  size_t cut = normalPath.rfind('\\');
  return cut == std::string_view::npos ? std::string() : std::string(normalPath.substr(0, cut));
}

enum class Part { Path, Name, Value };

std::string Escaped(unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {'%', kHex[c >> 4], kHex[c & 0xF]};
}

std::string Encode(std::string_view s, Part part) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // A one-character string counts as being at both ends.
    const bool atEnd = i == 0 || i + 1 == s.size();
    // Blanks at either end would be trimmed as layout when the line is read back.
    bool escape = c == '%' || c < 0x20 || c == 0x7F || (atEnd && c == ' ');
    // In a name, '=' would split the line, and a leading '[', ';' or '#' would read back as a
    // section or a comment.
    if (part == Part::Name) {
      escape = escape || c == '=' || (i == 0 && (c == '[' || c == ';' || c == '#'));
    }
    if (escape) {
      out += Escaped(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A '%' not followed by two hexadecimal digits (typed by hand) stays as it is.
std::string Decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // `i + 2 < s.size()` requires both digits to be present. A trailing "%4", or a pair such as
    // "%zz", is copied through unchanged.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = HexDigit(s[i + 1]);
      int lo = HexDigit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string EncodeValue(const std::string& text, ValueType type) {
  // A DWORD's stored text is already "dword:" and eight hex digits, which Parse reads back as a
  // number.
  if (type == ValueType::Dword) return text;
  std::string out = Encode(text, Part::Value);
  // A text that reads like a DWORD keeps its kind: its first character is written as %XX.
  if (ParseDword(out)) out = Escaped(static_cast<unsigned char>(out[0])) + out.substr(1);
  return out;
}

TypedValue Typed(const std::string& text, ValueType type) {
  // The number comes from the stored written form. `value_or(0)` applies only if that form does
  // not parse.
  return TypedValue{type, text, type == ValueType::Dword ? ParseDword(text).value_or(0) : 0};
}

}  // namespace

std::string DwordText(uint32_t number) {
  char text[16];
  // The 16-byte buffer holds the 6 prefix characters, 8 digits and the NUL. Example: 10 gives
  // "dword:0000000a".
  std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(number));
  return text;
}

std::optional<uint32_t> ParseDword(std::string_view text) {
  constexpr std::string_view prefix = "dword:";
  // The length must be exactly 14. Eight hex digits cannot overflow 32 bits, so the accumulation
  // below needs no check.
  if (text.size() != prefix.size() + 8) return std::nullopt;
  uint32_t number = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i < prefix.size()) {
      if (Lower(text[i]) != prefix[i]) return std::nullopt;
      continue;
    }
    const int digit = HexDigit(text[i]);
    if (digit < 0) return std::nullopt;
    number = number * 16 + static_cast<uint32_t>(digit);
  }
  return number;
}

bool SettingsData::SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

SettingsData SettingsData::Parse(std::string_view text) {
  SettingsData data;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::optional<size_t> current;  // index of the section being read
  size_t pos = 0;
  while (pos < text.size()) {
    // CR LF is consumed as one line end; a lone CR or a lone LF also ends a line.
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;

    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    // `size() >= 2` rejects a lone "[", whose first and last characters are the same.
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      std::string path = Normalize(Decode(Trim(line.substr(1, line.size() - 2))));
      auto found = std::find_if(data.keys_.begin(), data.keys_.end(),
                                [&](const Key& k) { return SameName(k.path, path); });
      if (found == data.keys_.end()) {
        data.keys_.push_back(Key{std::move(path), {}});
        found = data.keys_.end() - 1;
      }
      // An index rather than a pointer is kept, because the `push_back` calls can reallocate
      // `keys_`.
      current = static_cast<size_t>(found - data.keys_.begin());
      continue;
    }
    size_t eq = line.find('=');
    // A line without '=' is skipped; NotSettings is what reports such lines.
    if (eq == std::string_view::npos) continue;
    if (!current) {
      // Values above the first section belong to the root key.
      if (!data.FindKey("")) data.keys_.push_back(Key{});
      current = static_cast<size_t>(data.FindKey("") - data.keys_.data());
    }
    std::string name = Decode(Trim(line.substr(0, eq)));
    Key& key = data.keys_[*current];
    std::string_view written = Trim(line.substr(eq + 1));
    Value value{std::move(name), std::string(), ValueType::Text};
    // The DWORD check runs on the undecoded text, so a value whose first character was escaped
    // stays a text.
    if (auto number = ParseDword(written)) {
      value.text = DwordText(*number);
      value.type = ValueType::Dword;
    } else {
      value.text = Decode(written);
    }
    auto same = std::find_if(key.values.begin(), key.values.end(),
                             [&](const Value& v) { return SameName(v.name, value.name); });
    if (same == key.values.end()) {
      key.values.push_back(std::move(value));
    } else {
      // The later line wins; the name keeps its first place and spelling.
      same->text = std::move(value.text);
      same->type = value.type;
    }
  }
  return data;
}

std::optional<std::string> SettingsData::NotSettings(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t pos = 0;
  size_t number = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(pos, end - pos);
    // Lines are counted from 1, blank ones included, and a CR LF counts as one line.
    ++number;
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;

    const std::string lineWords = "line " + std::to_string(number);
    for (const char c : raw) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == 0) return lineWords + " holds a NUL byte (the file holds binary data)";
      // Only tab is allowed among control bytes, and the check runs on the raw line, before
      // trimming.
      if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(byte));
        return lineWords + " holds the control character " + code;
      }
    }
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.size() >= 2 && line.back() == ']') continue;
      return lineWords + " opens a [section] but does not close it";
    }
    if (line.find('=') != std::string_view::npos) continue;
    return lineWords + " is neither a [section], a name=value line, a comment nor blank";
  }
  return std::nullopt;
}

std::string SettingsData::ToText() const {
  // The header line starts with ';', so Parse skips it as a comment.
  std::string out = "; Tarnwick settings. %XX in a line stands for the character of that hexadecimal code.\n";
  for (const Key& key : keys_) {
    // The root key writes "[]", which Parse reads back as the empty path.
    out += "\n[";
    out += Encode(key.path, Part::Path);
    out += "]\n";
    for (const Value& v : key.values) {
      out += Encode(v.name, Part::Name);
      out += '=';
      out += EncodeValue(v.text, v.type);
      out += '\n';
    }
  }
  return out;
}

const SettingsData::Key* SettingsData::FindKey(std::string_view normalPath) const {
  for (const Key& k : keys_) {
    if (SameName(k.path, normalPath)) return &k;
  }
  return nullptr;
}

SettingsData::Key* SettingsData::FindKey(std::string_view normalPath) {
  // The non-const overload shares the const search; the result points into `keys_` until the
  // vector changes.
  return const_cast<Key*>(std::as_const(*this).FindKey(normalPath));
}

// The path as the hive already spells it: each leading component takes the spelling of the
// first key that has it, so a later write in other case does not split the tree.
std::string SettingsData::Spelling(std::string_view normalPath) const {
  std::string result(normalPath);
  size_t fixed = 0;
  for (const Key& k : keys_) {
    size_t common = CommonComponents(k.path, normalPath);
    // `fixed` only grows, so once a key has given its spelling to a span, later keys cannot
    // respell that span. Example: with "Software\Quobel" present, "SOFTWARE\QUOBEL\X" becomes
    // "Software\Quobel\X".
    if (common > fixed) {
      result.replace(fixed, common - fixed, k.path, fixed, common - fixed);
      fixed = common;
    }
  }
  return result;
}

// New keys go after the last key that shares most leading components with them, so that
// the file keeps each subtree together.
SettingsData::Key& SettingsData::AddKey(std::string_view normalPath) {
  std::string path = Spelling(normalPath);
  size_t best = 0;
  size_t insertAt = keys_.size();
  for (size_t i = 0; i < keys_.size(); ++i) {
    size_t common = CommonComponents(keys_[i].path, path);
    // `common > 0` sends a path that shares nothing to the end, and `>=` picks the last of equally
    // close keys. Example: with keys [A, A\B, C], adding A\D inserts it at index 2, before C.
    if (common > 0 && common >= best) {
      best = common;
      insertAt = i + 1;
    }
  }
  return *keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(insertAt), Key{std::move(path), {}});
}

std::optional<std::string> SettingsData::GetValue(std::string_view keyPath, std::string_view name) const {
  const Key* key = FindKey(Normalize(keyPath));
  if (!key) return std::nullopt;
  for (const Value& v : key->values) {
    // A DWORD answers its written form here, not its number.
    if (SameName(v.name, name)) return v.text;
  }
  return std::nullopt;
}

std::optional<TypedValue> SettingsData::GetTypedValue(std::string_view keyPath, std::string_view name) const {
  const Key* key = FindKey(Normalize(keyPath));
  if (!key) return std::nullopt;
  for (const Value& v : key->values) {
    if (SameName(v.name, name)) return Typed(v.text, v.type);
  }
  return std::nullopt;
}

void SettingsData::SetValue(std::string_view keyPath, std::string_view name, std::string_view value) {
  Store(keyPath, name, std::string(value), ValueType::Text);
}

void SettingsData::SetDwordValue(std::string_view keyPath, std::string_view name, uint32_t number) {
  Store(keyPath, name, DwordText(number), ValueType::Dword);
}

void SettingsData::Store(std::string_view keyPath, std::string_view name, std::string text, ValueType type) {
  std::string path = Normalize(keyPath);
  Key* key = FindKey(path);
  if (!key) key = &AddKey(path);
  for (Value& v : key->values) {
    // An existing value keeps its place and first spelling; only its text and kind are replaced.
    if (SameName(v.name, name)) {
      v.text = std::move(text);
      v.type = type;
      return;
    }
  }
  key->values.push_back(Value{std::string(name), std::move(text), type});
}

void SettingsData::DeleteValue(std::string_view keyPath, std::string_view name) {
  Key* key = FindKey(Normalize(keyPath));
  if (!key) return;
  // Store and Parse keep value names unique within a key, so this removes at most one value.
  std::erase_if(key->values, [&](const Value& v) { return SameName(v.name, name); });
}

void SettingsData::CreateKey(std::string_view keyPath) {
  std::string path = Normalize(keyPath);
  // KeyExists also counts keys implied by descendants, so such a key gets no entry of its own.
  if (!KeyExists(path)) AddKey(path);
}

void SettingsData::DeleteKey(std::string_view keyPath) {
  std::string path = Normalize(keyPath);
  if (!KeyExists(path)) return;
  // The parent's spelling is taken before erasing, because the keys that give it may be among
  // those removed. For the root, everything is erased and the empty parent adds nothing.
  std::string parent = Spelling(ParentOf(path));
  std::erase_if(keys_, [&](const Key& k) { return IsAtOrBelow(k.path, path); });
  // The parent may have existed only through this key; it stays, as a registry key would.
  if (!parent.empty() && !KeyExists(parent)) AddKey(parent);
}

bool SettingsData::KeyExists(std::string_view keyPath) const {
  std::string path = Normalize(keyPath);
  // The root exists even in a hive with no keys.
  if (path.empty()) return true;
  return std::any_of(keys_.begin(), keys_.end(), [&](const Key& k) { return IsAtOrBelow(k.path, path); });
}

std::vector<std::string> SettingsData::ValueNames(std::string_view keyPath) const {
  std::vector<std::string> names;
  if (const Key* key = FindKey(Normalize(keyPath))) {
    for (const Value& v : key->values) names.push_back(v.name);
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> SettingsData::Values(std::string_view keyPath) const {
  std::vector<std::pair<std::string, std::string>> values;
  if (const Key* key = FindKey(Normalize(keyPath))) {
    for (const Value& v : key->values) values.emplace_back(v.name, v.text);
  }
  return values;
}

std::vector<std::pair<std::string, TypedValue>> SettingsData::TypedValues(std::string_view keyPath) const {
  std::vector<std::pair<std::string, TypedValue>> values;
  if (const Key* key = FindKey(Normalize(keyPath))) {
    for (const Value& v : key->values) values.emplace_back(v.name, Typed(v.text, v.type));
  }
  return values;
}

std::vector<std::string> SettingsData::SubKeys(std::string_view keyPath) const {
  std::string path = Normalize(keyPath);
  std::vector<std::string> children;
  for (const Key& k : keys_) {
    // Skips keys that are not below the path; among the keys below it, only the key itself has the
    // same length.
    if (k.path.size() == path.size() || !IsAtOrBelow(k.path, path)) continue;
    // For the root there is no separator to skip, so the whole path is the rest.
    std::string_view rest = std::string_view(k.path).substr(path.empty() ? 0 : path.size() + 1);
    std::string_view child = rest.substr(0, rest.find('\\'));
    auto same = [&](const std::string& c) { return SameName(c, child); };
    // Only the first component after the path counts. Duplicates are matched case-blind, so each
    // child appears once, with the spelling and order of the first key that names it.
    if (std::none_of(children.begin(), children.end(), same)) children.emplace_back(child);
  }
  return children;
}

}  // namespace tw
