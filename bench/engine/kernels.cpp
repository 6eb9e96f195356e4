// The two dot products that the encoder spends its time in, measured one thread at a time:
// ggml's own kernels as this build has them (in the SSE2 build as fetched, kernels_sse2_fetched,
// both run scalar: ggml's vector code starts at SSE3, and its q5_0 x q8_0 product has only AVX
// and AVX2 forms; kernels_sse2 has the project's SSE2 kernels) against SSE2 versions written
// here for the measurement only. The engine never uses these (see README.md).
//   kernels [SECONDS-PER-CASE]
#include <ggml.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int rowLength = 1280;  // the large model's state: one weight row
constexpr int rowCount = 1280;
constexpr int blockValues = 32;  // q5_0 and q8_0 blocks

// The library's block layouts (ggml-common.h, not installed with ggml.h).
struct q5_0Block {
  std::uint16_t d;                   // f16 scale
  std::uint8_t qh[4];                // fifth bits
  std::uint8_t qs[blockValues / 2];  // low nibbles: values j and j + 16
};
struct q8_0Block {
  std::uint16_t d;
  std::int8_t qs[blockValues];
};
static_assert(sizeof(q5_0Block) == 22 && sizeof(q8_0Block) == 34, "ggml's block sizes");

using dotKernel = void (*)(int n, float* s, const void* x, const void* y);

void ggmlDot(ggml_type type, int n, float* s, const void* x, const void* y) {
  ggml_internal_get_type_traits(type).vec_dot(n, s, 0, x, 0, y, 0, 1);
}
void ggmlQ5_0(int n, float* s, const void* x, const void* y) { ggmlDot(GGML_TYPE_Q5_0, n, s, x, y); }
void ggmlF16(int n, float* s, const void* x, const void* y) { ggmlDot(GGML_TYPE_F16, n, s, x, y); }

#if defined(__SSE2__)
float horizontalSum(__m128 v) {
  v = _mm_add_ps(v, _mm_movehl_ps(v, v));
  v = _mm_add_ss(v, _mm_shuffle_ps(v, v, 1));
  return _mm_cvtss_f32(v);
}

// Sixteen fifth bits as sixteen bytes, 0xff where the bit is set.
__m128i bitBytes(std::uint32_t bits16) {
  __m128i v = _mm_cvtsi32_si128(static_cast<int>(bits16));
  v = _mm_unpacklo_epi8(v, v);
  v = _mm_unpacklo_epi16(v, v);
  v = _mm_unpacklo_epi32(v, v);  // byte 0 eight times, then byte 1 eight times
  const __m128i mask = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  return _mm_cmpeq_epi8(_mm_and_si128(v, mask), mask);
}

// Signed bytes times signed bytes, summed in pairs of pairs into four 32-bit lanes.
__m128i byteDot(__m128i a, __m128i b) {
  const __m128i aLow = _mm_srai_epi16(_mm_unpacklo_epi8(a, a), 8);
  const __m128i aHigh = _mm_srai_epi16(_mm_unpackhi_epi8(a, a), 8);
  const __m128i bLow = _mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8);
  const __m128i bHigh = _mm_srai_epi16(_mm_unpackhi_epi8(b, b), 8);
  return _mm_add_epi32(_mm_madd_epi16(aLow, bLow), _mm_madd_epi16(aHigh, bHigh));
}

// q5_0 x q8_0 as ggml's AVX form does it, in SSE2: value = nibble | 0xf0 where the fifth bit is
// clear (that is nibble - 16), products summed in integers per block, scaled in float.
void sse2Q5_0(int n, float* s, const void* vx, const void* vy) {
  const auto* x = static_cast<const q5_0Block*>(vx);
  const auto* y = static_cast<const q8_0Block*>(vy);
  const __m128i lowNibbles = _mm_set1_epi8(0x0f);
  const __m128i highBits = _mm_set1_epi8(static_cast<char>(0xf0));
  __m128 sum = _mm_setzero_ps();
  for (int i = 0; i < n / blockValues; ++i) {
    std::uint32_t qh;
    std::memcpy(&qh, x[i].qh, sizeof qh);
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x[i].qs));
    const __m128i first = _mm_and_si128(packed, lowNibbles);
    const __m128i second = _mm_and_si128(_mm_srli_epi16(packed, 4), lowNibbles);
    const __m128i q0 = _mm_or_si128(first, _mm_andnot_si128(bitBytes(qh & 0xffff), highBits));
    const __m128i q1 = _mm_or_si128(second, _mm_andnot_si128(bitBytes(qh >> 16), highBits));
    const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y[i].qs));
    const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y[i].qs + 16));
    const __m128i products = _mm_add_epi32(byteDot(q0, y0), byteDot(q1, y1));
    const float scale = ggml_fp16_to_fp32(x[i].d) * ggml_fp16_to_fp32(y[i].d);
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_cvtepi32_ps(products), _mm_set1_ps(scale)));
  }
  *s = horizontalSum(sum);
}

// Four halves to floats by moving exponent and mantissa into place and rescaling (exact for
// normal and subnormal values; weights hold no infinities).
__m128 halvesToFloats(__m128i halves32) {
  const __m128i sign = _mm_slli_epi32(_mm_and_si128(halves32, _mm_set1_epi32(0x8000)), 16);
  const __m128i magnitude = _mm_slli_epi32(_mm_and_si128(halves32, _mm_set1_epi32(0x7fff)), 13);
  const __m128 scaled = _mm_mul_ps(_mm_castsi128_ps(magnitude), _mm_set1_ps(0x1p112f));
  return _mm_or_ps(scaled, _mm_castsi128_ps(sign));
}

// f16 x f16 with four float accumulators, as ggml's SSE form does, with the conversion above
// in place of its table look-ups.
void sse2F16(int n, float* s, const void* vx, const void* vy) {
  const auto* x = static_cast<const std::uint16_t*>(vx);
  const auto* y = static_cast<const std::uint16_t*>(vy);
  const __m128i zero = _mm_setzero_si128();
  __m128 sum[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
  for (int i = 0; i < n; i += 16) {
    for (int half = 0; half < 2; ++half) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + 8 * half));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i + 8 * half));
      sum[2 * half] = _mm_add_ps(sum[2 * half], _mm_mul_ps(halvesToFloats(_mm_unpacklo_epi16(a, zero)),
                                                           halvesToFloats(_mm_unpacklo_epi16(b, zero))));
      sum[2 * half + 1] = _mm_add_ps(sum[2 * half + 1], _mm_mul_ps(halvesToFloats(_mm_unpackhi_epi16(a, zero)),
                                                                   halvesToFloats(_mm_unpackhi_epi16(b, zero))));
    }
  }
  *s = horizontalSum(_mm_add_ps(_mm_add_ps(sum[0], sum[1]), _mm_add_ps(sum[2], sum[3])));
}
#endif

struct operands {
  std::vector<std::uint8_t> weights;  // rowCount rows
  std::vector<std::uint8_t> input;    // one row in the weights' partner type
  std::size_t rowBytes;
};

std::vector<float> randomValues(std::size_t count, unsigned seed) {
  std::vector<float> values(count);
  std::srand(seed);
  for (float& v : values) v = static_cast<float>(std::rand()) / RAND_MAX * 2.0f - 1.0f;
  return values;
}

operands prepare(ggml_type weightType) {
  const ggml_type inputType = ggml_internal_get_type_traits(weightType).vec_dot_type;
  operands o;
  o.rowBytes = ggml_row_size(weightType, rowLength);
  o.weights.resize(o.rowBytes * rowCount);
  const std::vector<float> w = randomValues(static_cast<std::size_t>(rowLength) * rowCount, 1);
  for (int r = 0; r < rowCount; ++r) {
    ggml_internal_get_type_traits(weightType)
        .from_float(w.data() + static_cast<std::size_t>(r) * rowLength, o.weights.data() + r * o.rowBytes, rowLength);
  }
  o.input.resize(ggml_row_size(inputType, rowLength));
  const std::vector<float> in = randomValues(rowLength, 2);
  ggml_internal_get_type_traits(inputType).from_float(in.data(), o.input.data(), rowLength);
  return o;
}

// One pass over all rows; returns the sum of the results so that nothing is optimized away.
float pass(dotKernel kernel, const operands& o, std::vector<float>& results) {
  float total = 0;
  for (int r = 0; r < rowCount; ++r) {
    kernel(rowLength, &results[r], o.weights.data() + r * o.rowBytes, o.input.data());
    total += results[r];
  }
  return total;
}

// This thread's processor time: on a crowded machine wall time says little about a kernel.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// Nanoseconds of processor time per multiply-add over at least `seconds` of it.
double measure(dotKernel kernel, const operands& o, double seconds, std::vector<float>& results) {
  const double start = threadSeconds();
  long passes = 0;
  volatile float sink = 0;
  double elapsed = 0;
  do {
    sink = sink + pass(kernel, o, results);
    ++passes;
    elapsed = threadSeconds() - start;
  } while (elapsed < seconds);
  return elapsed * 1e9 / (static_cast<double>(passes) * rowLength * rowCount);
}

void compare(const char* name, ggml_type type, dotKernel own, double seconds) {
  const operands o = prepare(type);
  std::vector<float> reference(rowCount), results(rowCount);
  const double ggmlNs = measure(type == GGML_TYPE_Q5_0 ? ggmlQ5_0 : ggmlF16, o, seconds, reference);
  std::printf("%-14s ggml %7.3f ns per multiply-add", name, ggmlNs);
  if (!own) {
    std::printf("\n");
    return;
  }
  const double ownNs = measure(own, o, seconds, results);
  double worst = 0;
  for (int r = 0; r < rowCount; ++r) {
    worst = std::fmax(worst, std::fabs(results[r] - reference[r]) / (std::fabs(reference[r]) + 1.0));
  }
  std::printf(" | SSE2 %7.3f ns (%.1fx faster), largest difference %.1e\n", ownNs, ggmlNs / ownNs, worst);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  ggml_init_params params{16 * 1024 * 1024, nullptr, false};
  ggml_context* context = ggml_init(params);  // fills the library's f16 tables
#if defined(__SSE2__)
  const dotKernel ownQ5_0 = sse2Q5_0, ownF16 = sse2F16;
#else
  const dotKernel ownQ5_0 = nullptr, ownF16 = nullptr;
#endif
  std::printf("one thread, %d rows of %d values, processor time\n", rowCount, rowLength);
  compare("q5_0 x q8_0", GGML_TYPE_Q5_0, ownQ5_0, seconds);
  compare("f16 x f16", GGML_TYPE_F16, ownF16, seconds);
  ggml_free(context);
  return 0;
}
