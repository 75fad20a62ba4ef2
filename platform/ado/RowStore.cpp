// The compact row store: its arena, and values in and out.
#include "platform/ado/RowStore.h"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

namespace ado {
namespace {

// The arena starts small, since most results are a few rows, and doubles up to
// kLastSmallChunk; a result that outgrows those goes on in chunks of kLargeChunk, kept
// from one result to the next (small chunks come from the heap, whose freed top the
// system takes back: a big result would find them on fresh pages every time).
constexpr size_t kFirstChunk = size_t(1) << 13;
constexpr size_t kLastSmallChunk = size_t(1) << 18;
constexpr size_t kLargeChunk = size_t(1) << 22;
constexpr size_t kHugePage = size_t(1) << 21;
// Large chunks released by one result are kept for the next, up to this many: a big
// result read again (a report, a listing) then finds its memory ready.
constexpr size_t kKeptChunks = 16;

// Large chunks come straight from the system, their pages mapped at once (far cheaper
// than taking a fault on each page as it is first written).
class LargeChunks {
 public:
  static char* take() {
    {
      std::lock_guard lock(mutex());
      if (!kept().empty()) {
        char* chunk = kept().back();
        kept().pop_back();
        return chunk;
      }
    }
    // On a huge page boundary, and marked for huge pages where the system offers them:
    // a big result then spans a few pages instead of thousands, for the processor's
    // page tables and for mapping it at once.
    void* mapped = mmap(nullptr, kLargeChunk + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (const size_t tail = start + kHugePage - aligned) munmap(reinterpret_cast<void*>(aligned + kLargeChunk), tail);
    char* chunk = reinterpret_cast<char*>(aligned);
    madvise(chunk, kLargeChunk, MADV_HUGEPAGE);
    // Mapped at once by the system where it can be asked to, else page by page here.
#ifdef MADV_POPULATE_WRITE
    if (madvise(chunk, kLargeChunk, MADV_POPULATE_WRITE) == 0) return chunk;
#endif
    for (size_t page = 0; page < kLargeChunk; page += 4096) chunk[page] = 0;
    return chunk;
  }
  static void give(char* chunk) {
    {
      std::lock_guard lock(mutex());
      if (kept().size() < kKeptChunks) {
        kept().push_back(chunk);
        return;
      }
    }
    munmap(chunk, kLargeChunk);
  }

 private:
  // Never destroyed, so that a store released while the program ends still finds them.
  static std::mutex& mutex() {
    static auto* m = new std::mutex;
    return *m;
  }
  static std::vector<char*>& kept() {
    static auto* chunks = new std::vector<char*>;
    return *chunks;
  }
};

// The row index of a big result is kept for the next one as well, as its chunks are:
// growing it again, a copy at every doubling onto pages the system hands out anew,
// costs a large part of reading the rows. An index is taken once a result reaches
// kIndexFrom rows, so that the small results read all the time leave it to big ones.
constexpr size_t kIndexFrom = size_t(1) << 12;
constexpr size_t kKeptIndexes = 4;
constexpr size_t kKeptIndexBytes = size_t(32) << 20;  // all of them together

class KeptIndexes {
 public:
  using Index = std::vector<char*>;
  // The largest kept index when it has room for more than `rows`; empty otherwise.
  static Index take(size_t rows) {
    std::lock_guard lock(mutex());
    auto& all = kept();
    auto largest = std::max_element(all.begin(), all.end(), SmallerIndex);
    if (largest == all.end() || largest->capacity() <= rows) return {};
    Index index = std::move(*largest);
    all.erase(largest);
    return index;
  }
  // Keeps an index, in place of a smaller one when as many are kept as may be.
  static void give(Index&& index) {
    if (index.capacity() < kIndexFrom) return;
    index.clear();
    std::lock_guard lock(mutex());
    auto& all = kept();
    size_t bytes = Bytes(index);
    for (const Index& other : all) bytes += Bytes(other);
    if (all.size() < kKeptIndexes && bytes <= kKeptIndexBytes) {
      all.push_back(std::move(index));
      return;
    }
    auto smallest = std::min_element(all.begin(), all.end(), SmallerIndex);
    if (smallest != all.end() && smallest->capacity() < index.capacity() &&
        bytes - Bytes(*smallest) <= kKeptIndexBytes)
      *smallest = std::move(index);
  }

 private:
  // Never destroyed, as the large chunks.
  static std::mutex& mutex() {
    static auto* m = new std::mutex;
    return *m;
  }
  static size_t Bytes(const Index& index) { return index.capacity() * sizeof(char*); }
  static bool SmallerIndex(const Index& a, const Index& b) { return a.capacity() < b.capacity(); }
  static std::vector<Index>& kept() {
    static auto* indexes = new std::vector<Index>;
    return *indexes;
  }
};

}  // namespace

RowStore::~RowStore() { release(); }

RowStore::RowStore(RowStore&& other) noexcept { *this = std::move(other); }

RowStore& RowStore::operator=(RowStore&& other) noexcept {
  if (this == &other) return *this;
  release();
  columns_ = other.columns_;
  tagBytes_ = other.tagBytes_;
  rows_ = std::exchange(other.rows_, {});
  chunks_ = std::move(other.chunks_);
  next_ = std::exchange(other.next_, nullptr);
  left_ = std::exchange(other.left_, 0);
  nextChunk_ = std::exchange(other.nextChunk_, 0);
  boxed_ = std::move(other.boxed_);
  other.chunks_.clear();
  return *this;
}

void RowStore::release() {
  KeptIndexes::give(std::move(rows_));
  rows_ = {};
  for (const Chunk& chunk : chunks_) {
    if (chunk.size == kLargeChunk) LargeChunks::give(chunk.data);
    else delete[] chunk.data;
  }
  chunks_.clear();
  next_ = nullptr;
  left_ = 0;
  nextChunk_ = 0;
}

void RowStore::reset(size_t columns) {
  release();
  boxed_.clear();
  columns_ = columns;
  tagBytes_ = (columns + 7) & ~size_t(7);
}

void RowStore::grow(size_t bytes) {
  nextChunk_ = nextChunk_ == 0 ? kFirstChunk : nextChunk_ >= kLastSmallChunk ? kLargeChunk : nextChunk_ * 2;
  size_t size = std::max(nextChunk_, bytes);
  // A text too long for a large chunk gets a chunk of its own size.
  char* data = size == kLargeChunk ? LargeChunks::take() : new char[size];
  chunks_.push_back({data, size});
  next_ = data;
  left_ = size;
}

void RowStore::growIndex() {
  if (rows_.size() >= kIndexFrom) {
    std::vector<char*> kept = KeptIndexes::take(rows_.size());
    if (kept.capacity() > rows_.size()) {
      kept.assign(rows_.begin(), rows_.end());
      rows_ = std::move(kept);
      return;
    }
  }
  rows_.reserve(std::max<size_t>(rows_.size() * 2, 16));
}

void RowStore::set(size_t r, size_t c, const tw::Variant& value) {
  Cells cells = row(r);
  switch (value.type()) {
    case tw::VarType::Empty:
      cells.put(c, Empty, 0);
      return;
    case tw::VarType::Null:
      cells.put(c, Null, 0);
      return;
    case tw::VarType::Integer:
      cells.setInteger(c, value.toInteger());
      return;
    case tw::VarType::Long:
      cells.setLong(c, value.toLong());
      return;
    case tw::VarType::Single:
      cells.put(c, Single, std::bit_cast<uint32_t>(value.toSingle()));
      return;
    case tw::VarType::Double:
      cells.setDouble(c, value.toDouble());
      return;
    case tw::VarType::Currency:
      cells.setCurrency(c, value.toCurrency());
      return;
    case tw::VarType::Date:
      cells.setDate(c, value.toDate());
      return;
    case tw::VarType::Boolean:
      cells.setBoolean(c, value.toBool());
      return;
    case tw::VarType::String:
      setText(cells, c, value.str());
      return;
    default:
      boxed_.push_back(value);
      cells.put(c, Boxed, boxed_.size() - 1);
      return;
  }
}

}  // namespace ado
