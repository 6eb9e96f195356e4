// The sampling's exponentials (tallowick_avx2_expf_row and tallowick_sse2_expf_row in the
// patched builds) against expf(x[i] - offset) in float, as the sampling had them: over a dense
// sweep of the floats whose exponential is neither 0 nor inf at both ends, the ranges that give
// subnormal results and overflow, rows of every length up to 17 (the vector loop's ends),
// signed zeros, infinities and NaN, and a vocabulary-sized row with a logit maximum as offset.
// Bound: the values are equal or one unit in the last place apart (subnormals included), inf
// and NaN exactly where expf gives them. Prints one line per group, returns whether all hold.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// y[i] = expf(x[i] - offset) for i < n.
using expfRow = void (*)(const float* x, float offset, float* y, int n);

namespace samplingExp {

inline std::uint32_t bitsOf(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline float floatOf(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

struct tally {
  std::size_t values = 0, differing = 0, beyond = 0;
  float worstInput = 0;
};

// Both results are non-negative (or NaN): their bit patterns are ordered as their values.
inline void check(tally& t, float input, float reference, float own) {
  ++t.values;
  if (std::isnan(reference) || std::isnan(own)) {
    if (std::isnan(reference) != std::isnan(own)) ++t.beyond, t.worstInput = input;
    return;
  }
  if (bitsOf(reference) == bitsOf(own)) return;
  ++t.differing;
  const std::int64_t apart = static_cast<std::int64_t>(bitsOf(reference)) - bitsOf(own);
  const bool special = std::isinf(reference) || std::isinf(own) || reference == 0 || own == 0;
  if (apart > 1 || apart < -1 || (special && std::fabs(reference - own) > 1.5e-45f)) ++t.beyond, t.worstInput = input;
}

inline void compareRow(expfRow row, tally& t, const std::vector<float>& x, float offset) {
  std::vector<float> y(x.size() + 1, -1.0f);
  row(x.data(), offset, y.data(), static_cast<int>(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i) check(t, x[i], std::exp(x[i] - offset), y[i]);
  if (y[x.size()] != -1.0f) ++t.beyond;  // written past the row
}

inline bool report(const char* name, const tally& t) {
  const bool ok = t.beyond == 0;
  std::printf("%s %-44s %zu values, %zu one unit apart, %zu beyond%s\n", ok ? "ok  " : "FAIL", name, t.values,
              t.differing, t.beyond, ok ? "" : " (see the input below)");
  if (!ok) std::printf("     first input beyond the bound: %.9g\n", static_cast<double>(t.worstInput));
  return ok;
}

inline bool compareExponentials(expfRow own) {
  bool ok = true;
  {  // every 61st float from -110 to 95 (past both ends of the finite, non-zero results)
    tally t;
    std::vector<float> chunk;
    auto sweep = [&](std::uint32_t from, std::uint32_t to) {  // bit patterns, from < to
      for (std::uint64_t b = from; b <= to; b += 61) {
        chunk.push_back(floatOf(static_cast<std::uint32_t>(b)));
        if (chunk.size() == 4099) compareRow(own, t, chunk, 0.0f), chunk.clear();
      }
    };
    sweep(bitsOf(0.0f), bitsOf(95.0f));
    sweep(bitsOf(-0.0f), bitsOf(-110.0f));
    compareRow(own, t, chunk, 0.0f);
    ok = report("sweep of [-110, 95]", t) && ok;
  }
  {  // subnormal results, the overflow boundary, specials, each row length to 17
    tally t;
    std::vector<float> edges = {0.0f,        -0.0f,     INFINITY,  -INFINITY, NAN,     -NAN,       1e-45f,  -1e-45f,
                                1e-38f,      88.7228f,  88.72283f, 88.7229f,  89.0f,   -87.33654f, -87.34f, -100.0f,
                                -103.27893f, -103.972f, -103.973f, -104.0f,   -150.0f, 1e30f,      -1e30f};
    for (float x = -87.0f; x > -104.5f; x -= 0.01171875f) edges.push_back(x);
    compareRow(own, t, edges, 0.0f);
    for (int n = 1; n <= 17; ++n) {
      std::vector<float> row(edges.begin(), edges.begin() + n);
      compareRow(own, t, row, 0.0f);
      compareRow(own, t, row, 3.5f);
    }
    ok = report("edges, every length to 17", t) && ok;
  }
  {  // one token's logits: 51,865 values around zero, masked ones at -inf, the maximum as offset
    tally t;
    std::vector<float> logits(51865);
    std::uint32_t state = 12345;
    float max = -INFINITY;
    for (std::size_t i = 0; i < logits.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      logits[i] = (i % 97 == 0) ? -INFINITY : static_cast<float>(state >> 8) / 16777216.0f * 40.0f - 20.0f;
      max = std::fmax(max, logits[i]);
    }
    compareRow(own, t, logits, max);
    ok = report("a vocabulary's logits less their maximum", t) && ok;
  }
  return ok;
}

}  // namespace samplingExp
