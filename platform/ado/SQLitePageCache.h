// How much of a SQLite database each session keeps in memory.
#pragma once

namespace ado {

/// The page cache each session keeps, in KiB (SQLite's default is about 2 MB). A database
/// of a million citations has index pages far beyond 2 MB: the DMV classification and the
/// lookups by plate otherwise read the same pages from the file again and again. The
/// cache grows only as pages are read, so a small database costs no more.
inline constexpr int kPageCacheKiB = 65536;

}  // namespace ado
