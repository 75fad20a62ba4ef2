// The layer writes its parameters as '?'; PostgreSQL numbers them ($1, $2, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ado {

/// Rewrites each '?' placeholder of a statement as $1, $2, ... in order, leaving alone a
/// '?' inside a string literal ('...', E'...' with its backslash escapes), a quoted
/// identifier ("..."), a dollar-quoted body ($$...$$, $tag$...$tag$) or a comment.
/// `count` receives the number of placeholders.
std::string NumberPlaceholders(std::string_view sql, int32_t& count);

}  // namespace ado
