// A seeded text that contains the agency's own words: fixed pieces and term
// references, joined when the seed step runs and optionally cut to a width.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "common/Enums.h"

namespace tw::schema {

/// Answers the agency's word for a term as it stands when a seed step runs
/// (the broker's Vernacular).
using TermResolver = std::function<std::string(eVernacular)>;

/// A text joined from fixed pieces and agency terms.
struct TermText {
  /// Fixed text, or the term whose current word goes in its place.
  using Piece = std::variant<std::string, eVernacular>;

  std::vector<Piece> pieces;
  /// When above 0, the joined text keeps only its first maxLength characters.
  std::size_t maxLength = 0;

  /// Joins the pieces, asking `vernacular` for each term, and cuts the result to
  /// maxLength characters (UTF-8 aware: a character is never split).
  std::string Resolve(const TermResolver& vernacular) const;

  friend bool operator==(const TermText&, const TermText&) = default;
};

}  // namespace tw::schema
