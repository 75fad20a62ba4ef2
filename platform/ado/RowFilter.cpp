// Parsing and testing Filter criteria.
#include "platform/ado/RowFilter.h"

#include <cctype>
#include <optional>

#include "common/DateTime.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/Names.h"

namespace ado {
namespace {

constexpr const char* kSource = "ADODB.Recordset";

// Marked noreturn, so a caller may end on this call, as quoted does after its loop, with no value
// to return.
[[noreturn]] void Unparsable() { Raise(errors::InvalidArgument, kSource); }

// Compares byte by byte after FoldedChar, as unsigned values; when one text is a prefix of the
// other, the shorter sorts first, so "ab" against "ABC" gives -1.
int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(FoldedChar(a[i])), y = static_cast<unsigned char>(FoldedChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// '*' and '%' stand for any run of characters.
bool LikeMatch(std::string_view text, std::string_view pattern) {
  // Backtracks to the last wildcard: starP is its place in the pattern, starT the text position it
  // last began at. For "abc" against "a*c", 'c' fails against 'b', so the wildcard takes one more
  // character (t=2) and 'c' then matches.
  size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%')) {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && FoldedChar(pattern[p]) == FoldedChar(text[t])) {
      ++p, ++t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%')) ++p;
  return p == pattern.size();
}

// adBoolean counts as numeric, so Boolean columns are compared as numbers, True being -1.
bool IsNumericType(DataTypeEnum type) {
  switch (type) {
    case adSmallInt:
    case adInteger:
    case adSingle:
    case adDouble:
    case adCurrency:
    case adBoolean:
    case adTinyInt:
    case adUnsignedTinyInt:
    case adBigInt:
      return true;
    default:
      return false;
  }
}

// The criterion's tokens, read left to right.
class Reader {
 public:
  // Keeps only a view: the criterion text must outlive the reader.
  explicit Reader(std::string_view text) : s_(text) {}

  void skipBlanks() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool atEnd() {
    skipBlanks();
    return i_ >= s_.size();
  }
  // A column name: a word, or any text in brackets.
  std::string name() {
    skipBlanks();
    // A bracketed name runs to the first ']' with no escape, so "[Due Date]" gives "Due Date"; a
    // missing ']' is refused.
    if (i_ < s_.size() && s_[i_] == '[') {
      size_t close = s_.find(']', i_ + 1);
      if (close == std::string_view::npos) Unparsable();
      std::string n(s_.substr(i_ + 1, close - i_ - 1));
      i_ = close + 1;
      return n;
    }
    std::string w = word();
    if (w.empty()) Unparsable();
    return w;
  }
  std::string word() {
    skipBlanks();
    size_t start = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
    return std::string(s_.substr(start, i_ - start));
  }
  // Reads a whole word before comparing, so "ANDY" never matches "AND"; on a mismatch the position
  // is restored for the next attempt.
  bool keyword(std::string_view k) {
    skipBlanks();
    size_t save = i_;
    std::string w = word();
    if (CompareNoCase(w, k) == 0) return true;
    i_ = save;
    return false;
  }
  bool symbol(std::string_view sym) {
    skipBlanks();
    if (s_.substr(i_, sym.size()) != sym) return false;
    i_ += sym.size();
    return true;
  }
  // A text between quote characters; a doubled quote inside stands for one.
  std::optional<std::string> quoted(char open, char close) {
    skipBlanks();
    if (i_ >= s_.size() || s_[i_] != open) return std::nullopt;
    std::string out;
    for (size_t k = i_ + 1; k < s_.size(); ++k) {
      if (s_[k] == close) {
        // Only an apostrophe may be doubled: "'O''Hare'" gives O'Hare, while a doubled '#' ends
        // the hashed text.
        if (close == '\'' && k + 1 < s_.size() && s_[k + 1] == '\'') {
          out += '\'';
          ++k;
          continue;
        }
        i_ = k + 1;
        return out;
      }
      out += s_[k];
    }
    Unparsable();
  }
  std::optional<std::string> number() {
    skipBlanks();
    size_t k = i_;
    // A sign with no digit after it returns nothing and leaves the position unmoved.
    if (k < s_.size() && (s_[k] == '-' || s_[k] == '+')) ++k;
    size_t digits = k;
    while (k < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[k])) || s_[k] == '.')) ++k;
    if (k == digits) return std::nullopt;
    // The exponent is taken only when a digit follows, so in "1e" the "e" stays unread.
    if (k < s_.size() && (s_[k] == 'e' || s_[k] == 'E')) {
      size_t e = k + 1;
      if (e < s_.size() && (s_[e] == '-' || s_[e] == '+')) ++e;
      if (e < s_.size() && std::isdigit(static_cast<unsigned char>(s_[e]))) {
        k = e;
        while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) ++k;
      }
    }
    std::string out(s_.substr(i_, k - i_));
    i_ = k;
    return out;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

// groups_ are alternatives joined by OR, their clauses joined by AND; "A=1 AND B=2 OR C=3" gives
// {{A,B},{C}}. An empty criterion leaves no groups.
RowFilter RowFilter::Parse(std::string_view criteria, const std::vector<ColumnInfo>& columns) {
  RowFilter filter;
  Reader in(criteria);
  if (in.atEnd()) return filter;
  filter.groups_.emplace_back();
  for (;;) {
    Clause clause;
    std::string name = in.name();
    clause.column = FindColumn(columns, name);
    if (clause.column < 0) Raise(errors::ItemNotFound, kSource);
    // Two-character operators are tried before their one-character prefixes; otherwise "<=" would
    // read as "<" and the "=" would fail as a value.
    if (in.symbol("<>")) clause.op = Op::Ne;
    else if (in.symbol("<=")) clause.op = Op::Le;
    else if (in.symbol(">=")) clause.op = Op::Ge;
    else if (in.symbol("=")) clause.op = Op::Eq;
    else if (in.symbol("<")) clause.op = Op::Lt;
    else if (in.symbol(">")) clause.op = Op::Gt;
    else if (in.keyword("LIKE")) clause.op = Op::Like;
    else Unparsable();

    // The value as written, and how it was written.
    enum { Quoted, Hashed, Number, Word } form;
    std::string value;
    if (auto q = in.quoted('\'', '\'')) form = Quoted, value = *q;
    else if (auto h = in.quoted('#', '#')) form = Hashed, value = *h;
    else if (auto n = in.number()) form = Number, value = *n;
    else if (!(value = in.word()).empty()) form = Word;
    else Unparsable();

    const DataTypeEnum type = columns[clause.column].type;
    // A bare null is allowed only with = or <>, and is decided by the cell's tag alone.
    if (form == Word && CompareNoCase(value, "null") == 0) {
      if (clause.op != Op::Eq && clause.op != Op::Ne) Unparsable();
      clause.kind = Kind::Null;
    } else if (form == Word && CompareNoCase(value, "true") != 0 && CompareNoCase(value, "false") != 0) {
      Unparsable();
    } else if (clause.op == Op::Like) {
      // LIKE needs quoted text and a column that is neither numeric nor a date.
      if (form != Quoted || IsNumericType(type) || type == adDBTimeStamp) Unparsable();
      clause.kind = Kind::Text;
      clause.text = value;
    } else if (IsNumericType(type)) {
      clause.kind = Kind::Number;
      // A bare word on a numeric column gives True as -1 and False as 0; a hashed value there is
      // refused.
      if (form == Word) clause.number = CompareNoCase(value, "true") == 0 ? -1 : 0;
      else if (auto n = form == Hashed ? std::nullopt : tw::ParseNumber(value)) clause.number = *n;
      else Unparsable();
    } else if (type == adDBTimeStamp) {
      // Dates come only from quoted or hashed text, kept as a serial in number.
      auto serial = form == Quoted || form == Hashed ? tw::ParseDate(value) : std::nullopt;
      if (!serial) Unparsable();
      clause.kind = Kind::Date;
      clause.number = *serial;
    } else {
      clause.kind = Kind::Text;
      // A text column compared with a bare word compares against "True" or "False".
      clause.text = form == Word ? (CompareNoCase(value, "true") == 0 ? "True" : "False") : value;
    }
    filter.groups_.back().push_back(std::move(clause));

    // After each clause comes the end, AND (same group) or OR (a new group); anything else is
    // refused.
    if (in.atEnd()) break;
    if (in.keyword("AND")) continue;
    if (in.keyword("OR")) {
      filter.groups_.emplace_back();
      continue;
    }
    Unparsable();
  }
  return filter;
}

// Text cells of a text clause are read in place, with no Variant made.
bool RowFilter::Test(const Clause& clause, const RowStore& rows, size_t row) {
  const RowStore::Tag tag = rows.tag(row, clause.column);
  if (clause.kind == Kind::Null) return (tag == RowStore::Null) == (clause.op == Op::Eq);
  if (clause.kind == Kind::Text && tag == RowStore::Text) {
    std::string_view text = rows.text(row, clause.column);
    if (clause.op == Op::Like) return LikeMatch(text, clause.text);
    return Ordered(clause.op, CompareNoCase(text, clause.text));
  }
  const tw::Variant value = rows.get(row, clause.column);
  // A Null or Empty value fails every clause that is not about null.
  if (value.isNull() || value.isEmpty()) return false;
  int order = 0;
  switch (clause.kind) {
    case Kind::Number: {
      double d;
      if (value.type() == tw::VarType::Boolean) {
        // Any non-zero criterion means True.
        bool b = value.toBool(), want = clause.number != 0;
        if (clause.op == Op::Eq) return b == want;
        if (clause.op == Op::Ne) return b != want;
        d = b ? -1 : 0;
      } else if (value.isNumeric()) {
        d = value.toDouble();
      } else if (value.isString()) {
        // A string cell in a numeric clause counts only when it parses as a number.
        auto n = tw::ParseNumber(value.str());
        if (!n) return false;
        d = *n;
      } else {
        return false;
      }
      order = d < clause.number ? -1 : (d > clause.number ? 1 : 0);
      break;
    }
    case Kind::Date: {
      // A date clause matches only date values; a cell kept as text because it did not parse as a
      // date fails.
      if (!value.isDate()) return false;
      double d = value.toDate();
      order = d < clause.number ? -1 : (d > clause.number ? 1 : 0);
      break;
    }
    default: {
      // converted holds the text that text views, so it must live until the comparison ends.
      std::string converted;
      std::string_view text;
      if (value.isString()) {
        text = value.str();
      } else {
        converted = value.toText();
        text = converted;
      }
      if (clause.op == Op::Like) return LikeMatch(text, clause.text);
      order = CompareNoCase(text, clause.text);
      break;
    }
  }
  return Ordered(clause.op, order);
}

bool RowFilter::Ordered(Op op, int order) {
  switch (op) {
    case Op::Eq:
      return order == 0;
    case Op::Ne:
      return order != 0;
    case Op::Lt:
      return order < 0;
    case Op::Gt:
      return order > 0;
    case Op::Le:
      return order <= 0;
    case Op::Ge:
      return order >= 0;
    default:
      return false;
  }
}

// Groups are tried in order and the first one whose clauses all pass ends the search; no groups
// means every row matches.
bool RowFilter::matches(const RowStore& rows, size_t row) const {
  if (groups_.empty()) return true;
  for (const auto& group : groups_) {
    bool all = true;
    for (const auto& clause : group)
      if (!Test(clause, rows, row)) {
        all = false;
        break;
      }
    if (all) return true;
  }
  return false;
}

}  // namespace ado
