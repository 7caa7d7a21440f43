#pragma once
// Non-maximum suppression, with its own port of the introsort whose tie order the model's answers
// depend on: many MLP scores share exact float values, so which of two equal boxes comes first
// decides which one survives.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "surf.h"

namespace tavimoro::face {

struct Candidate {
  Box box;
  double score = 0;
};

namespace detail {

template <class T, class Before>
struct Introsort {
  std::span<T> a;
  Before before;

  void linear_insert(std::ptrdiff_t k) {
    T v = std::move(a[k]);
    std::ptrdiff_t j = k - 1;
    while (j >= 0 && before(v, a[j])) {
      a[j + 1] = std::move(a[j]);
      --j;
    }
    a[j + 1] = std::move(v);
  }

  void insertion(std::ptrdiff_t f, std::ptrdiff_t l) {
    for (std::ptrdiff_t k = f + 1; k < l; ++k) {
      if (before(a[k], a[f])) {
        T v = std::move(a[k]);
        for (std::ptrdiff_t i = k; i > f; --i) a[i] = std::move(a[i - 1]);
        a[f] = std::move(v);
      } else {
        linear_insert(k);
      }
    }
  }

  void push(std::ptrdiff_t f, std::ptrdiff_t hole, std::ptrdiff_t top, T v) {
    std::ptrdiff_t parent = (hole - 1) / 2;
    while (hole > top && before(a[f + parent], v)) {
      a[f + hole] = std::move(a[f + parent]);
      hole = parent;
      parent = (hole - 1) / 2;
    }
    a[f + hole] = std::move(v);
  }

  void adjust(std::ptrdiff_t f, std::ptrdiff_t hole, std::ptrdiff_t len, T v) {
    const std::ptrdiff_t top = hole;
    std::ptrdiff_t c = hole;
    while (c < (len - 1) / 2) {
      c = 2 * (c + 1);
      if (before(a[f + c], a[f + c - 1])) --c;
      a[f + hole] = std::move(a[f + c]);
      hole = c;
    }
    if (len % 2 == 0 && c == (len - 2) / 2) {
      c = 2 * (c + 1);
      a[f + hole] = std::move(a[f + c - 1]);
      hole = c - 1;
    }
    push(f, hole, top, std::move(v));
  }

  void heap_sort(std::ptrdiff_t f, std::ptrdiff_t l) {
    const std::ptrdiff_t len = l - f;
    if (len >= 2) {
      for (std::ptrdiff_t p = (len - 2) / 2; p >= 0; --p) adjust(f, p, len, a[f + p]);
    }
    while (l - f > 1) {
      --l;
      T v = std::move(a[l]);
      a[l] = std::move(a[f]);
      adjust(f, 0, l - f, std::move(v));
    }
  }

  void median_to_front(std::ptrdiff_t lo, std::ptrdiff_t hi) {
    const std::ptrdiff_t x = lo + 1, y = lo + (hi - lo) / 2, z = hi - 1;
    using std::swap;
    if (before(a[x], a[y])) {
      if (before(a[y], a[z]))
        swap(a[lo], a[y]);
      else if (before(a[x], a[z]))
        swap(a[lo], a[z]);
      else
        swap(a[lo], a[x]);
    } else if (before(a[x], a[z])) {
      swap(a[lo], a[x]);
    } else if (before(a[y], a[z])) {
      swap(a[lo], a[z]);
    } else {
      swap(a[lo], a[y]);
    }
  }

  // The bounds checks never trigger for an ordering without NaN; they keep a NaN score in bounds.
  std::ptrdiff_t partition(std::ptrdiff_t lo, std::ptrdiff_t hi) {
    std::ptrdiff_t i = lo + 1, j = hi;
    for (;;) {
      while (i < hi && before(a[i], a[lo])) ++i;
      --j;
      while (j > lo && before(a[lo], a[j])) --j;
      if (!(i < j)) return i;
      using std::swap;
      swap(a[i], a[j]);
      ++i;
    }
  }

  void loop(std::ptrdiff_t lo, std::ptrdiff_t hi, int depth) {
    while (hi - lo > 16) {
      if (depth == 0) {
        heap_sort(lo, hi);
        return;
      }
      --depth;
      median_to_front(lo, hi);
      const std::ptrdiff_t cut = partition(lo, hi);
      loop(cut, hi, depth);
      hi = cut;
    }
  }

  void run() {
    const auto n = static_cast<std::ptrdiff_t>(a.size());
    if (n == 0) return;
    int log2 = 0;
    while ((std::ptrdiff_t{1} << (log2 + 1)) <= n) ++log2;
    loop(0, n, 2 * log2);
    if (n > 16) {
      insertion(0, 16);
      for (std::ptrdiff_t k = 16; k < n; ++k) linear_insert(k);
    } else {
      insertion(0, n);
    }
  }
};

}  // namespace detail

// Sorts so that before(a, b) elements come first, leaving equal elements in exactly the order
// GCC's std::sort leaves them, on every platform.
template <class T, class Before>
void unstable_sort(std::span<T> items, Before before) {
  detail::Introsort<T, Before>{items, before}.run();
}

// Keeps the best box of every cluster whose overlap ratio exceeds `threshold` and adds the scores
// of the boxes it swallows to it. The result is in the order of the kept boxes' own scores.
std::vector<Candidate> suppress(std::vector<Candidate> candidates, float threshold);

}  // namespace tavimoro::face
