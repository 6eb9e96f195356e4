// The library's vector kernels against its own scalar forms. Built twice from this source: against
// the SSE2 library as fetched (where ggml has no vector code, so every kernel runs its scalar
// form) and against the SSE2 library with the project's kernels. Each computes the same cases
// on the same generated inputs; the first writes its results, the second compares its own
// with them:
//   kernel_values write FILE
//   kernel_values compare FILE
// Conversions, quantization and element-wise operations must agree bit for bit; sums (dot
// products and what is built of them) within a relative tolerance of the sum of the magnitudes
// of their terms, since the vector forms add in another order (and in float, not double).
#include <ggml.h>
#include <whisper.h>

#include "tools/fixtures/audio_fixture.h"
#include "tools/fixtures/model_fixture.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double sumTolerance = 1e-5;
const int rowLengths[] = {32, 64, 96, 160, 1280, 1504, 5120};  // multiples of the block size
const int oddLengths[] = {1, 3, 15, 17, 33, 47, 100, 1500};    // the vector loops' leftovers

// A case's results: raw bytes that must match exactly, or floats with the magnitude of each
// one's terms (computed here in double, the same on both sides).
struct caseResult {
  std::string name;
  std::vector<std::uint8_t> exact;
  std::vector<float> sums;
  std::vector<double> magnitudes;
};

class generator {
public:
  explicit generator(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 16);
  }
  float uniform() { return static_cast<float>(next() % 2000001) / 1000000.0f - 1.0f; }  // [-1, 1]
  std::vector<float> values(std::size_t n, float scale = 1.0f) {
    std::vector<float> v(n);
    for (float& x : v) x = uniform() * scale;
    return v;
  }

private:
  std::uint64_t state_;
};

template <typename T>
std::vector<std::uint8_t> bytesOf(const std::vector<T>& v) {
  std::vector<std::uint8_t> bytes(v.size() * sizeof(T));
  std::memcpy(bytes.data(), v.data(), bytes.size());
  return bytes;
}

float halfToFloat(std::uint16_t h) { return ggml_fp16_to_fp32(h); }

// Every half, through the row conversion.
caseResult halvesToFloats() {
  std::vector<ggml_fp16_t> halves(1 << 16);
  for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = static_cast<ggml_fp16_t>(i);
  std::vector<float> floats(halves.size());
  ggml_fp16_to_fp32_row(halves.data(), floats.data(), static_cast<int64_t>(halves.size()));
  return {"f16 to f32, every bit pattern", bytesOf(floats), {}, {}};
}

// Every half's value, the points halfway between neighbours (ties), one float step either side
// of those, values past the largest half, below the smallest, infinities, NaNs and random ones.
std::vector<float> conversionEdges() {
  std::vector<float> floats;
  auto step = [](float f, int by) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits += static_cast<std::uint32_t>(by);
    std::memcpy(&f, &bits, sizeof f);
    return f;
  };
  for (std::uint32_t h = 0; h < (1u << 16); ++h) {
    const float value = halfToFloat(static_cast<std::uint16_t>(h));
    floats.push_back(value);
    if ((h & 0x7C00) == 0x7C00 || (h & 0x7FFF) == 0x7BFF) continue;
    const float middle = (value + halfToFloat(static_cast<std::uint16_t>(h + 1))) / 2;
    for (int by : {-1, 0, 1}) floats.push_back(step(middle, by));
  }
  for (float f : {65504.0f, 65519.99f, 65520.0f, 1e6f, 1e-8f, 3e-8f, 1e-30f, 1e-40f, INFINITY, -INFINITY, NAN, -NAN})
    floats.push_back(f);
  generator random(1);
  for (int i = 0; i < 100000; ++i) {
    std::uint32_t bits = random.next() | (random.next() & 1u) << 31;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    floats.push_back(f);
  }
  return floats;
}

caseResult floatsToHalves() {
  const std::vector<float> floats = conversionEdges();
  std::vector<ggml_fp16_t> halves(floats.size());
  ggml_fp32_to_fp16_row(floats.data(), halves.data(), static_cast<int64_t>(floats.size()));
  return {"f32 to f16, edges and random", bytesOf(halves), {}, {}};
}

// A row in the library's layout of TYPE (f32 is kept as it is).
std::vector<std::uint8_t> quantized(ggml_type type, const std::vector<float>& values) {
  if (type == GGML_TYPE_F32) return bytesOf(values);
  std::vector<std::uint8_t> row(ggml_row_size(type, static_cast<int64_t>(values.size())));
  ggml_internal_get_type_traits(type).from_float(values.data(), row.data(), static_cast<int>(values.size()));
  return row;
}

std::vector<float> dequantized(ggml_type type, const std::vector<std::uint8_t>& row, int n) {
  std::vector<float> values(n);
  if (type == GGML_TYPE_F32) {
    std::memcpy(values.data(), row.data(), values.size() * sizeof(float));
  } else {
    ggml_internal_get_type_traits(type).to_float(row.data(), values.data(), n);
  }
  return values;
}

// Rows of random values, one with ties (x / d exactly halfway between integers) and an empty block.
caseResult quantizeQ8_0() {
  caseResult result{"q8_0 quantization", {}, {}, {}};
  generator random(2);
  for (int n : rowLengths) {
    const std::vector<std::uint8_t> row = quantized(GGML_TYPE_Q8_0, random.values(n, 3.0f));
    result.exact.insert(result.exact.end(), row.begin(), row.end());
  }
  std::vector<float> edges(96, 0.0f);  // block 0: all zero
  for (int j = 0; j < 32; ++j) edges[32 + j] = (j % 2 ? -1.0f : 1.0f) * (static_cast<float>(j) + 0.5f);  // ties
  edges[32] = 127.0f;                                                                                    // d = 1
  for (int j = 0; j < 32; ++j) edges[64 + j] = (j - 16) * 1e-3f;
  const std::vector<std::uint8_t> row = quantized(GGML_TYPE_Q8_0, edges);
  result.exact.insert(result.exact.end(), row.begin(), row.end());
  return result;
}

void addDot(caseResult& result, ggml_type type, const std::vector<float>& x, const std::vector<float>& y) {
  const ggml_type_traits_t traits = ggml_internal_get_type_traits(type);
  const int n = static_cast<int>(x.size());
  const std::vector<std::uint8_t> qx = quantized(type, x), qy = quantized(traits.vec_dot_type, y);
  float sum = 0;
  traits.vec_dot(n, &sum, 0, qx.data(), 0, qy.data(), 0, 1);
  const std::vector<float> dx = dequantized(type, qx, n), dy = dequantized(traits.vec_dot_type, qy, n);
  double magnitude = 0;
  for (int i = 0; i < n; ++i) magnitude += std::fabs(static_cast<double>(dx[i]) * dy[i]);
  result.sums.push_back(sum);
  result.magnitudes.push_back(magnitude);
}

// Dot products of random rows of each length, several rows each; for the float types also rows
// of values so small that most are subnormal halves, with zeros among them, and rows with an
// infinity and with a NaN.
caseResult dotProducts(ggml_type type, const char* name, bool floatType) {
  caseResult result{name, {}, {}, {}};
  generator random(3 + type);
  std::vector<int> lengths(std::begin(rowLengths), std::end(rowLengths));
  if (floatType) lengths.insert(lengths.end(), std::begin(oddLengths), std::end(oddLengths));
  for (int n : lengths) {
    for (int row = 0; row < 8; ++row) addDot(result, type, random.values(n), random.values(n, 4.0f));
    if (!floatType) continue;
    std::vector<float> tiny = random.values(n, 1e-4f);
    for (std::size_t i = 0; i < tiny.size(); i += 7) tiny[i] = 0.0f;
    addDot(result, type, tiny, random.values(n));
    for (float special : {INFINITY, NAN}) {
      std::vector<float> row = random.values(n);
      row[n / 2] = special;
      addDot(result, type, row, random.values(n));
    }
  }
  return result;
}

// Whole operations of the encoder through a graph, one thread.
class graph {
public:
  graph() : context_(ggml_init({256 * 1024 * 1024, nullptr, false})) {}
  ~graph() { ggml_free(context_); }
  graph(const graph&) = delete;
  graph& operator=(const graph&) = delete;

  ggml_context* context() { return context_; }
  ggml_tensor* tensor(ggml_type type, int64_t columns, int64_t rows, generator& random, float scale = 1.0f) {
    ggml_tensor* t = ggml_new_tensor_2d(context_, type, columns, rows);
    const std::vector<float> values = random.values(static_cast<std::size_t>(columns * rows), scale);
    if (type == GGML_TYPE_F32) {
      std::memcpy(t->data, values.data(), values.size() * sizeof(float));
    } else {
      ggml_internal_get_type_traits(type).from_float(values.data(), t->data, static_cast<int>(values.size()));
    }
    return t;
  }
  std::vector<float> compute(ggml_tensor* out, int threads = 1) {
    ggml_cgraph* g = ggml_new_graph(context_);
    ggml_build_forward_expand(g, out);
    ggml_graph_compute_with_ctx(context_, g, threads);
    const float* data = static_cast<const float*>(out->data);
    return {data, data + ggml_nelements(out)};
  }

private:
  ggml_context* context_;
};

caseResult elementwise() {
  caseResult result{"scale, norm, soft_max, out_prod", {}, {}, {}};
  generator random(4);
  for (int columns : {1500, 1280, 37}) {
    graph g;
    ggml_tensor* a = g.tensor(GGML_TYPE_F32, columns, 3, random, 5.0f);
    ggml_tensor* b = g.tensor(GGML_TYPE_F32, 7, 3, random);
    const std::vector<std::vector<float>> outputs = {
        g.compute(ggml_scale(g.context(), a, 0.125f)),
        g.compute(ggml_norm(g.context(), a, 1e-5f)),
        g.compute(ggml_soft_max_ext(g.context(), a, nullptr, nullptr, 0.125f, 0.0f)),
        g.compute(ggml_out_prod(g.context(), a, b)),
    };
    for (const auto& v : outputs) {
      const std::vector<std::uint8_t> bytes = bytesOf(v);
      result.exact.insert(result.exact.end(), bytes.begin(), bytes.end());
    }
  }
  return result;
}

// f32 -> f16 copies of a permuted tensor whose rows lie side by side, as the encoder makes its
// values per head for their product ([64, heads, frames] permuted to [frames, 64, heads]): frame
// counts that leave a part block of eight, rows per head and per thread that leave part groups
// of eight, and values past f16's range, NaN, infinities and ones that round to subnormal halves.
caseResult transposedCopies() {
  caseResult result{"cpy f32 -> f16, rows side by side, 3 threads", {}, {}, {}};
  generator random(9);
  struct shape {
    int rows, heads, frames;
  };
  for (const shape s : {shape{64, 3, 1500}, shape{64, 2, 37}, shape{48, 1, 13}, shape{7, 3, 5}}) {
    graph g;
    ggml_tensor* values = g.tensor(GGML_TYPE_F32, s.rows * s.heads, s.frames, random, 4.0f);
    float* v = static_cast<float*>(values->data);
    v[3] = 70000.0f;
    v[5] = NAN;
    v[s.rows * s.heads + 1] = -INFINITY;
    for (int i = 8; i < s.rows * s.heads * s.frames; i += 11) v[i] *= 1e-5f;
    ggml_tensor* perHead = ggml_permute(g.context(), ggml_reshape_3d(g.context(), values, s.rows, s.heads, s.frames), 1, 2, 0, 3);
    ggml_tensor* halves = ggml_new_tensor_3d(g.context(), GGML_TYPE_F16, s.frames, s.rows, s.heads);
    ggml_tensor* copy = ggml_cpy(g.context(), perHead, halves);
    ggml_cgraph* graph = ggml_new_graph(g.context());
    ggml_build_forward_expand(graph, copy);
    ggml_graph_compute_with_ctx(g.context(), graph, 3);
    const auto* bytes = static_cast<const std::uint8_t*>(copy->data);
    result.exact.insert(result.exact.end(), bytes, bytes + ggml_nbytes(copy));
  }
  return result;
}

// Softmax rows as the encoder's attention has them (1500 wide, and odd widths for the vector
// loops' ends) and with what the fast paths must not change: -inf entries (masked), a NaN, signed
// zeros as the largest values, differences that round to subnormal halves or below the smallest.
caseResult softmaxRows() {
  caseResult result{"soft_max, edges", {}, {}, {}};
  generator random(7);
  for (int columns : {1500, 1501, 7, 64}) {
    graph g;
    ggml_tensor* rows = g.tensor(GGML_TYPE_F32, columns, 6, random, 8.0f);
    float* v = static_cast<float*>(rows->data);
    for (int i = 0; i < columns; i += 3) v[columns + i] = -INFINITY;
    v[2 * columns + columns / 2] = NAN;
    for (int i = 0; i < columns; ++i) v[3 * columns + i] = i % 2 ? 0.0f : -0.0f;
    v[3 * columns] = -1.0f;
    for (int i = 0; i < columns; ++i)
      v[4 * columns + i] = i % 2 ? -12.0f - random.uniform() : -17.0f * (1 + random.uniform());
    v[4 * columns + columns - 1] = 0.0f;
    for (int i = 0; i < columns; ++i) v[5 * columns + i] *= 1000.0f;
    // a mask (the decoder's form) takes the library's path to the row, a scale alone reads it
    // scaled; 8 takes the 1000-fold row's differences past f16's range
    ggml_tensor* mask = g.tensor(GGML_TYPE_F32, columns, 6, random, 3.0f);
    for (int i = 1; i < columns * 6; i += 5) static_cast<float*>(mask->data)[i] = -INFINITY;
    for (float scale : {1.0f, 0.125f, 8.0f}) {
      for (ggml_tensor* m : {static_cast<ggml_tensor*>(nullptr), mask}) {
        const std::vector<std::uint8_t> bytes =
            bytesOf(g.compute(ggml_soft_max_ext(g.context(), rows, m, nullptr, scale, 0.0f), 3));
        result.exact.insert(result.exact.end(), bytes.begin(), bytes.end());
      }
    }
  }
  return result;
}

// Matrix products as the encoder has them: f16 and q5_0 weights times f32 activations (which
// the library first converts to f16 or quantizes to q8_0).
caseResult matrixProducts() {
  caseResult result{"mul_mat f16 and q5_0", {}, {}, {}};
  generator random(5);
  for (ggml_type type : {GGML_TYPE_F16, GGML_TYPE_Q5_0}) {
    graph g;
    const int k = 1280;
    ggml_tensor* w = g.tensor(type, k, 24, random);
    ggml_tensor* in = g.tensor(GGML_TYPE_F32, k, 5, random, 2.0f);
    const std::vector<float> out = g.compute(ggml_mul_mat(g.context(), w, in));
    // magnitudes: the products' absolute sum, from the operands as the library holds them
    const std::vector<std::uint8_t> wBytes(static_cast<std::uint8_t*>(w->data),
                                           static_cast<std::uint8_t*>(w->data) + ggml_nbytes(w));
    const float* inData = static_cast<const float*>(in->data);
    for (int c = 0; c < 5; ++c) {
      for (int r = 0; r < 24; ++r) {
        const std::vector<std::uint8_t> row(wBytes.begin() + r * w->nb[1], wBytes.begin() + (r + 1) * w->nb[1]);
        const std::vector<float> wr = dequantized(type, row, k);
        double magnitude = 0;
        for (int i = 0; i < k; ++i) magnitude += std::fabs(static_cast<double>(wr[i]) * inData[c * k + i]);
        result.sums.push_back(out[static_cast<std::size_t>(c) * 24 + r]);
        result.magnitudes.push_back(magnitude);
      }
    }
  }
  return result;
}

// An element of a 3-D f16 or f32 tensor, through its strides (views and permutations included).
float element(const ggml_tensor* t, int64_t i0, int64_t i1, int64_t i2) {
  const char* p = static_cast<const char*>(t->data) + i0 * t->nb[0] + i1 * t->nb[1] + i2 * t->nb[2];
  return t->type == GGML_TYPE_F16 ? ggml_fp16_to_fp32(*reinterpret_cast<const ggml_fp16_t*>(p))
                                  : *reinterpret_cast<const float*>(p);
}

// w x in over THREADS threads, appended with each sum's magnitude: the absolute sum of its
// products, the activations rounded to f16 as the library holds them, w broadcast over in's
// third dimension.
// (For q5_0 weights the library quantizes the activations to q8_0, not f16: the magnitudes,
// a scale for the error only, barely differ.)
void addProduct(caseResult& result, graph& g, ggml_tensor* w, ggml_tensor* in, int threads) {
  const std::vector<float> out = g.compute(ggml_mul_mat(g.context(), w, in), threads);
  const int64_t k = w->ne[0], rows = w->ne[1], columns = in->ne[1], planes = in->ne[2];
  const int64_t broadcast = planes / w->ne[2];
  std::vector<float> weights;  // w as floats, row after row, matrix after matrix
  for (int64_t p = 0; p < w->ne[2]; ++p) {
    for (int64_t r = 0; r < rows; ++r) {
      if (w->type == GGML_TYPE_F16) {
        for (int64_t i = 0; i < k; ++i) weights.push_back(element(w, i, r, p));
        continue;
      }
      const std::uint8_t* row = static_cast<const std::uint8_t*>(w->data) + r * w->nb[1] + p * w->nb[2];
      const std::vector<float> values = dequantized(w->type, {row, row + w->nb[1]}, static_cast<int>(k));
      weights.insert(weights.end(), values.begin(), values.end());
    }
  }
  std::vector<float> column(static_cast<std::size_t>(k));
  for (int64_t p = 0; p < planes; ++p) {
    for (int64_t c = 0; c < columns; ++c) {
      for (int64_t i = 0; i < k; ++i) column[i] = ggml_fp16_to_fp32(ggml_fp32_to_fp16(element(in, i, c, p)));
      for (int64_t r = 0; r < rows; ++r) {
        const float* weight = weights.data() + ((p / broadcast) * rows + r) * k;
        double magnitude = 0;
        for (int64_t i = 0; i < k; ++i) magnitude += std::fabs(static_cast<double>(weight[i]) * column[i]);
        result.sums.push_back(out[static_cast<std::size_t>((p * columns + c) * rows + r)]);
        result.magnitudes.push_back(magnitude);
      }
    }
  }
}

// f16 weights times f32 and f16 activations as both models' encoders and the decoder's first
// pass have them, on several threads (which split by rows or by columns, whichever are more):
// the weight products' lengths (the layers' widths, the convolutions' 80 x 3 and 512 x 3, the
// attention's 64 and 1500) with row and column counts that leave edge tiles, lengths that leave
// odd ends, one head's attention at full size, heads broadcast over permuted f16 queries, and
// weights of subnormal halves and zeros against activations with an infinity, a NaN and
// values that round to subnormal halves. Products of 32 columns or more (the encoder's) take
// another path than fewer: each case comes with both, and the many-column shapes leave part
// panels of rows, part groups of columns, several row blocks per thread and lengths in parts
// (522 x 1200 by three threads: two blocks of rows per thread, each over three parts of k).
caseResult encoderProducts() {
  caseResult result{"mul_mat f16, the models' shapes, 3 threads", {}, {}, {}};
  generator random(6);
  const int threads = 3;
  struct shape {
    int k, rows, columns;
  };
  for (const shape s : {shape{512, 37, 7}, shape{2048, 13, 11}, shape{240, 20, 31}, shape{1536, 9, 2},
                        shape{1280, 5, 3}, shape{5120, 4, 5}, shape{1, 7, 5}, shape{7, 3, 4}, shape{33, 11, 6},
                        shape{1500, 64, 20}, shape{512, 300, 1}, shape{64, 1500, 1500}, shape{1500, 64, 1500},
                        shape{512, 37, 45}, shape{2048, 13, 40}, shape{1500, 21, 64}, shape{33, 11, 50},
                        shape{1, 7, 33}, shape{240, 1000, 40}, shape{1537, 9, 32}, shape{522, 1200, 34}}) {
    graph g;
    addProduct(result, g, g.tensor(GGML_TYPE_F16, s.k, s.rows, random),
               g.tensor(GGML_TYPE_F32, s.k, s.columns, random, 2.0f), threads);
  }
  for (const int64_t queryCount : {19, 40}) {  // attention: 4 heads of 64, keys f16 [64, 25, 4],
    graph g;                                   // queries f16 stored [64, 4, QUERIES] and permuted
    ggml_tensor* keys = ggml_new_tensor_3d(g.context(), GGML_TYPE_F16, 64, 25, 4);
    ggml_tensor* queries = ggml_new_tensor_3d(g.context(), GGML_TYPE_F16, 64, 4, queryCount);
    for (ggml_tensor* t : {keys, queries}) {
      const std::vector<float> v = random.values(static_cast<std::size_t>(ggml_nelements(t)));
      ggml_fp32_to_fp16_row(v.data(), static_cast<ggml_fp16_t*>(t->data), ggml_nelements(t));
    }
    addProduct(result, g, keys, ggml_permute(g.context(), queries, 0, 2, 1, 3), threads);
    // and keys as the encoder holds them: stored [64, 4, 25], a head's rows 256 halves apart
    ggml_tensor* storedKeys = ggml_new_tensor_3d(g.context(), GGML_TYPE_F16, 64, 4, 25);
    const std::vector<float> k = random.values(static_cast<std::size_t>(ggml_nelements(storedKeys)));
    ggml_fp32_to_fp16_row(k.data(), static_cast<ggml_fp16_t*>(storedKeys->data), ggml_nelements(storedKeys));
    addProduct(result, g, ggml_permute(g.context(), storedKeys, 0, 2, 1, 3),
               ggml_permute(g.context(), queries, 0, 2, 1, 3), threads);
    ggml_tensor* shared = g.tensor(GGML_TYPE_F16, 64, 25, random);  // one matrix for every head
    ggml_tensor* heads = ggml_new_tensor_3d(g.context(), GGML_TYPE_F32, 64, queryCount == 19 ? 7 : 33, 4);
    const std::vector<float> v = random.values(static_cast<std::size_t>(ggml_nelements(heads)));
    std::memcpy(heads->data, v.data(), v.size() * sizeof(float));
    addProduct(result, g, shared, heads, threads);
  }
  for (const int columns : {5, 40}) {  // special values
    graph g;
    const int k = 300;
    std::vector<float> weights = random.values(k * 6, 1e-5f);  // mostly subnormal halves
    for (std::size_t i = 0; i < weights.size(); i += 5) weights[i] = 0.0f;
    std::vector<float> activations = random.values(static_cast<std::size_t>(k) * columns);
    activations[17] = INFINITY;
    activations[k + 40] = NAN;
    activations[2 * k + 299] = -INFINITY;
    for (int i = 0; i < k; i += 3) activations[3 * k + i] = 3e-6f * random.uniform();
    ggml_tensor* w = ggml_new_tensor_2d(g.context(), GGML_TYPE_F16, k, 6);
    ggml_fp32_to_fp16_row(weights.data(), static_cast<ggml_fp16_t*>(w->data), k * 6);
    ggml_tensor* in = ggml_new_tensor_2d(g.context(), GGML_TYPE_F32, k, columns);
    std::memcpy(in->data, activations.data(), activations.size() * sizeof(float));
    addProduct(result, g, w, in, threads);
  }
  return result;
}

// Activations as the f16 products see them: f32 ones rounded through f16 (the conversion's edges,
// above) and f16 ones widened (every finite half), against an identity matrix of f16 weights, so
// that every sum is one activation as the product saw it, by the many-column path and by the
// few-column one (a column of every 200th). A value that is or becomes infinite or NaN makes the
// column's other sums NaN (0 x inf): the few of those that are not random have a column each,
// the rest of it zeros.
caseResult identityProducts() {
  caseResult result{"mul_mat f16 by identity, activations as seen", {}, {}, {}};
  const int k = 64;
  std::vector<float> identity(k * k, 0.0f);
  for (int r = 0; r < k; ++r) identity[r * k + r] = 1.0f;
  std::vector<float> alone;
  for (float f : {65520.0f, -65520.0f, 65536.0f, 1e6f, INFINITY, -INFINITY, NAN, -NAN}) {
    std::vector<float> column(k, 0.0f);
    column[alone.size() / k * 7 % k] = f;
    alone.insert(alone.end(), column.begin(), column.end());
  }
  std::vector<float> halves;
  for (std::uint32_t h = 0; h < (1u << 16); ++h)
    if ((h & 0x7C00) != 0x7C00) halves.push_back(halfToFloat(static_cast<std::uint16_t>(h)));
  std::vector<float> edges;
  for (float f : conversionEdges())
    if (std::fabs(f) < 65520.0f) edges.push_back(f);
  for (const ggml_type type : {GGML_TYPE_F32, GGML_TYPE_F16}) {
    std::vector<float> many = type == GGML_TYPE_F32 ? edges : halves;
    many.resize((many.size() + k - 1) / k * k, 0.0f);
    std::vector<float> few;
    for (std::size_t c = 0; c < many.size() / k; c += 200) few.insert(few.end(), &many[c * k], &many[c * k] + k);
    for (std::vector<float>* activations : {&many, &few}) {
      activations->insert(activations->end(), alone.begin(), alone.end());
      graph g;
      ggml_tensor* w = ggml_new_tensor_2d(g.context(), GGML_TYPE_F16, k, k);
      ggml_fp32_to_fp16_row(identity.data(), static_cast<ggml_fp16_t*>(w->data), k * k);
      const int64_t columns = static_cast<int64_t>(activations->size() / k);
      ggml_tensor* in = ggml_new_tensor_2d(g.context(), type, k, columns);
      if (type == GGML_TYPE_F32) {
        std::memcpy(in->data, activations->data(), activations->size() * sizeof(float));
      } else {
        ggml_fp32_to_fp16_row(activations->data(), static_cast<ggml_fp16_t*>(in->data), k * columns);
      }
      addProduct(result, g, w, in, 3);
    }
  }
  return result;
}

// q5_0 weights times f32 activations (which the library quantizes to q8_0) as the large model
// has them, on several threads: row and column counts that leave one and two columns over,
// split by rows and by columns, and single columns (the decoder's); then the encoder's widths
// with several blocks of unpacked rows per thread (91 rows of 1280, 22 of 5120) and a last
// part block, each column set against every block, and the shortest row (one block).
caseResult quantizedProducts() {
  caseResult result{"mul_mat q5_0, large model's shapes, 3 threads", {}, {}, {}};
  generator random(8);
  struct shape {
    int k, rows, columns;
  };
  for (const shape s :
       {shape{1280, 37, 7}, shape{1280, 5, 40}, shape{5120, 6, 2}, shape{5120, 6, 1}, shape{1280, 1500, 1},
        shape{1280, 190, 400}, shape{5120, 47, 100}, shape{1280, 600, 8}, shape{32, 7, 5}, shape{160, 95, 3}}) {
    graph g;
    addProduct(result, g, g.tensor(GGML_TYPE_Q5_0, s.k, s.rows, random),
               g.tensor(GGML_TYPE_F32, s.k, s.columns, random, 2.0f), 3);
  }
  return result;
}

// The decoder's graphs as the threads go through them: many small nodes, one-column f16 products
// (whose init pass converts the activations, which every thread must wait for), nodes without an
// init pass, single-task nodes, and one long enough (a square and sum of 8 M values, well over
// the 2 ms that a waiting thread yields for) that the other threads sleep until the next node;
// each graph computed again on 2 to 6 threads.
// Every node's result is independent of the thread count, so every run must give the bytes of
// the one-thread run (kept as their difference, zero on both sides). That run's values (below 1)
// agree with the library's within the sums' tolerance of a magnitude of 10: six norms amplify
// what products that add in another order (the SSE2 build's) change in the last bits.
caseResult decoderGraphs() {
  caseResult result{"decoder graphs, 2 to 6 threads", {}, {}, {}};
  generator random(9);
  graph g;
  ggml_context* c = g.context();
  const int width = 512;
  ggml_tensor* short_row = g.tensor(GGML_TYPE_F32, 1 << 12, 1, random);
  ggml_tensor* long_row = g.tensor(GGML_TYPE_F32, 1 << 23, 1, random);
  ggml_tensor* cur = g.tensor(GGML_TYPE_F32, width, 1, random);
  for (int layer = 0; layer < 6; ++layer) {
    ggml_tensor* weights = g.tensor(GGML_TYPE_F16, width, width, random, 0.05f);
    ggml_tensor* scale = g.tensor(GGML_TYPE_F32, width, 1, random);
    cur = ggml_add(c, ggml_mul(c, ggml_norm(c, cur, 1e-5f), scale), scale);
    cur = ggml_gelu(c, ggml_mul_mat(c, weights, cur));
    ggml_tensor* slow = ggml_scale(c, ggml_sum(c, ggml_sqr(c, layer == 3 ? long_row : short_row)), 1e-7f);
    cur = ggml_add(c, ggml_scale(c, cur, 0.5f), slow);
  }
  const std::vector<float> alone = g.compute(cur, 1);
  const std::vector<std::uint8_t> aloneBytes = bytesOf(alone);
  for (int threads : {2, 3, 4, 6}) {
    for (int run = 0; run < 3; ++run) {
      const std::vector<std::uint8_t> bytes = bytesOf(g.compute(cur, threads));
      for (std::size_t i = 0; i < bytes.size(); ++i) result.exact.push_back(bytes[i] ^ aloneBytes[i]);
    }
  }
  result.sums = alone;
  result.magnitudes.assign(alone.size(), 10.0);
  return result;
}

// Small graphs back to back on more threads than most machines give it, as the decoder hands
// them to the kept workers token after token: a worker late to report one graph done must not
// touch the count of the next (which then hangs, caught by the test's time limit, or returns
// with workers still computing into it). Every run must give the one-thread run's bytes.
caseResult backToBackGraphs() {
  caseResult result{"small graphs back to back, 8 threads", {}, {}, {}};
  generator random(10);
  graph g;
  ggml_context* c = g.context();
  ggml_tensor* a = g.tensor(GGML_TYPE_F32, 256, 4, random);
  ggml_tensor* b = g.tensor(GGML_TYPE_F32, 256, 4, random);
  ggml_tensor* out = ggml_add(c, ggml_mul(c, ggml_add(c, a, b), a), ggml_scale(c, b, 0.5f));
  const std::vector<std::uint8_t> alone = bytesOf(g.compute(out, 1));
  ggml_cgraph* graph = ggml_new_graph(c);  // planned once: the context would not hold a graph per run
  ggml_build_forward_expand(graph, out);
  ggml_cplan plan = ggml_graph_plan(graph, 8);
  std::vector<std::uint8_t> work(plan.work_size);
  plan.work_data = work.data();
  const auto* outBytes = static_cast<const std::uint8_t*>(out->data);
  std::vector<std::uint8_t> differences(alone.size(), 0);
  for (int run = 0; run < 2000; ++run) {
    std::memset(out->data, 0xFF, alone.size());
    ggml_graph_compute(graph, &plan);
    for (std::size_t i = 0; i < alone.size(); ++i) differences[i] |= outBytes[i] ^ alone[i];
  }
  result.exact = alone;
  result.exact.insert(result.exact.end(), differences.begin(), differences.end());
  return result;
}

// A whole transcription with the tiny fixture model, 3 threads: the mel spectrogram of 7.3 s of
// the synthetic voice (an odd length: the last frames are part signal, part padding), encoder,
// decoder and the sampling of 40 tokens. The tokens chosen must be the library's. (Their
// probabilities differ by up to 5e-4 between builds: the encoder's products add in another order,
// and this random model's near-even distributions pass that on; a damaged spectrogram bin moved
// them no further, so they are not compared. avx2_whisper.cpp checks the transform itself.)
caseResult transcription() {
  caseResult result{"transcription, tiny model, 3 threads", {}, {}, {}};
  const modelBytes model = tinyModel();
  whisper_context* context = whisper_init_from_buffer_with_params(const_cast<std::uint8_t*>(model.bytes.data()),
                                                                  model.bytes.size(), whisper_context_default_params());
  if (context == nullptr) return result;
  const std::vector<std::int16_t> signal = testSignal(static_cast<std::size_t>(7.3 * sampleRate), false);
  std::vector<float> samples(signal.size());
  for (std::size_t i = 0; i < signal.size(); ++i) samples[i] = static_cast<float>(signal[i]) / 32768.0f;
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.n_threads = 3;
  params.print_progress = params.print_realtime = params.print_timestamps = params.print_special = false;
  params.temperature_inc = 0.0f;
  params.max_tokens = 40;
  params.language = "en";
  if (whisper_full(context, params, samples.data(), static_cast<int>(samples.size())) == 0) {
    for (int segment = 0; segment < whisper_full_n_segments(context); ++segment) {
      for (int t = 0; t < whisper_full_n_tokens(context, segment); ++t) {
        const whisper_token_data token = whisper_full_get_token_data(context, segment, t);
        const std::int32_t id = token.id;
        const auto* idBytes = reinterpret_cast<const std::uint8_t*>(&id);
        result.exact.insert(result.exact.end(), idBytes, idBytes + sizeof id);
        // and its probability, which follows the encoder's values where the tokens may not:
        // within 1e-3 (the sums' tolerance of a magnitude of 100; seen 2.8e-4, from the
        // products' order of additions through the whole model)
        result.sums.push_back(token.p);
        result.magnitudes.push_back(1e-3 / sumTolerance);
      }
    }
  }
  whisper_free(context);
  return result;
}

std::vector<caseResult> allCases() {
  return {halvesToFloats(),
          floatsToHalves(),
          quantizeQ8_0(),
          dotProducts(GGML_TYPE_Q5_0, "q5_0 x q8_0 dot products", false),
          dotProducts(GGML_TYPE_F16, "f16 x f16 dot products", true),
          dotProducts(GGML_TYPE_F32, "f32 x f32 dot products", true),
          elementwise(),
          softmaxRows(),
          transposedCopies(),
          matrixProducts(),
          encoderProducts(),
          identityProducts(),
          quantizedProducts(),
          decoderGraphs(),
          backToBackGraphs(),
          transcription()};
}

void writeVector(std::ofstream& out, const void* data, std::uint32_t bytes) {
  out.write(reinterpret_cast<const char*>(&bytes), sizeof bytes);
  out.write(static_cast<const char*>(data), bytes);
}

bool readVector(std::ifstream& in, std::vector<std::uint8_t>& data) {
  std::uint32_t bytes = 0;
  if (!in.read(reinterpret_cast<char*>(&bytes), sizeof bytes)) return false;
  data.resize(bytes);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(data.data()), bytes));
}

int write(const char* file) {
  std::ofstream out(file, std::ios::binary);
  for (const caseResult& c : allCases()) {
    writeVector(out, c.exact.data(), static_cast<std::uint32_t>(c.exact.size()));
    writeVector(out, c.sums.data(), static_cast<std::uint32_t>(c.sums.size() * sizeof(float)));
  }
  return out ? 0 : 1;
}

// One case against the reference: prints what it found, returns whether it agrees.
bool compareCase(const caseResult& own, const std::vector<std::uint8_t>& exact, const std::vector<std::uint8_t>& sums) {
  if (exact.size() != own.exact.size() || sums.size() != own.sums.size() * sizeof(float)) {
    std::printf("FAIL %-46s the reference has another shape\n", own.name.c_str());
    return false;
  }
  std::size_t differing = 0;
  for (std::size_t i = 0; i < exact.size(); ++i) differing += exact[i] != own.exact[i];
  double worst = 0;
  for (std::size_t i = 0; i < own.sums.size(); ++i) {
    float reference;
    std::memcpy(&reference, sums.data() + i * sizeof(float), sizeof reference);
    const bool same = own.sums[i] == reference || (std::isnan(own.sums[i]) && std::isnan(reference));
    const double error = same ? 0 : std::fabs(static_cast<double>(own.sums[i]) - reference) / own.magnitudes[i];
    worst = std::fmax(worst, std::isnan(error) ? INFINITY : error);
  }
  const bool ok = differing == 0 && worst <= sumTolerance;
  std::printf("%s %-46s", ok ? "ok  " : "FAIL", own.name.c_str());
  if (!exact.empty()) std::printf(" %zu bytes, %zu differ", exact.size(), differing);
  if (!own.sums.empty())
    std::printf(" %zu sums, largest relative error %.1e (at most %.0e)", own.sums.size(), worst, sumTolerance);
  std::printf("\n");
  return ok;
}

int compare(const char* file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::printf("FAIL cannot read %s\n", file);
    return 1;
  }
  bool ok = true;
  for (const caseResult& c : allCases()) {
    std::vector<std::uint8_t> exact, sums;
    if (!readVector(in, exact) || !readVector(in, sums)) {
      std::printf("FAIL %s: the reference ends early\n", c.name.c_str());
      return 1;
    }
    ok = compareCase(c, exact, sums) && ok;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "compare") != 0)) {
    std::fprintf(stderr, "usage: kernel_values write|compare FILE\n");
    return 2;
  }
  ggml_free(ggml_init({1024, nullptr, false}));  // fills the library's f16 tables
  return std::strcmp(argv[1], "write") == 0 ? write(argv[2]) : compare(argv[2]);
}
