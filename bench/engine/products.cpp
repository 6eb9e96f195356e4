// The encoder's matrix products one at a time, at the Base model's shapes (f16) or the large
// model's weight products (q5_0): each product's fastest of RUNS runs on THREADS threads, in
// milliseconds and GFLOP/s, with the library build this program is linked to (products_avx2
// against products_avx2_fetched, say). The operands are as the encoder has them: f16 or q5_0
// weights or f16 im2col columns, f32 activations, the attention's keys and values f16 per head,
// its queries permuted. Not shipped.
//   products [THREADS [RUNS [base|turbo]]]
#include <ggml.h>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct productShape {
  const char* name;
  int k, rows, columns, heads;
  ggml_type activations;
  bool permutedColumns;  // stored [k, heads, columns], as the attention's queries
  ggml_type weights;
};

// Base's encoder: 6 layers of 4 projections, the MLP's two products and 8 heads of attention;
// the two convolutions once.
const productShape baseShapes[] = {
    {"conv1 (im2col x kernel)", 240, 3000, 512, 1, GGML_TYPE_F16, false, GGML_TYPE_F16},
    {"conv2 (im2col x kernel)", 1536, 1500, 512, 1, GGML_TYPE_F16, false, GGML_TYPE_F16},
    {"projection 512 x 512", 512, 512, 1500, 1, GGML_TYPE_F32, false, GGML_TYPE_F16},
    {"MLP up 512 -> 2048", 512, 2048, 1500, 1, GGML_TYPE_F32, false, GGML_TYPE_F16},
    {"MLP down 2048 -> 512", 2048, 512, 1500, 1, GGML_TYPE_F32, false, GGML_TYPE_F16},
    {"attention K x Q, k 64", 64, 1500, 1500, 8, GGML_TYPE_F32, true, GGML_TYPE_F16},
    {"attention V x softmax", 1500, 64, 1500, 8, GGML_TYPE_F32, false, GGML_TYPE_F16},
};

// The large model's encoder weights (q5_0): per layer four projections and the MLP's two.
const productShape turboShapes[] = {
    {"q5_0 projection 1280 x 1280", 1280, 1280, 1500, 1, GGML_TYPE_F32, false, GGML_TYPE_Q5_0},
    {"q5_0 MLP up 1280 -> 5120", 1280, 5120, 1500, 1, GGML_TYPE_F32, false, GGML_TYPE_Q5_0},
    {"q5_0 MLP down 5120 -> 1280", 5120, 1280, 1500, 1, GGML_TYPE_F32, false, GGML_TYPE_Q5_0},
};

void fill(ggml_tensor* t) {
  const int64_t n = ggml_nelements(t);
  if (t->type != GGML_TYPE_F16 && t->type != GGML_TYPE_F32) {
    std::vector<float> floats(static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; ++i) floats[i] = static_cast<float>((i * 7919) % 1001) / 1000.0f - 0.5f;
    ggml_internal_get_type_traits(t->type).from_float(floats.data(), t->data, static_cast<int>(n));
  } else if (t->type == GGML_TYPE_F16) {
    auto* halves = static_cast<ggml_fp16_t*>(t->data);
    for (int64_t i = 0; i < n; ++i) halves[i] = ggml_fp32_to_fp16(static_cast<float>((i * 7919) % 1001) / 1000.0f - 0.5f);
  } else {
    auto* floats = static_cast<float*>(t->data);
    for (int64_t i = 0; i < n; ++i) floats[i] = static_cast<float>((i * 104729) % 1001) / 1000.0f - 0.5f;
  }
}

// The fastest of RUNS computations of one product, in seconds.
double timeProduct(const productShape& s, int threads, int runs) {
  const std::size_t operands = static_cast<std::size_t>(s.heads) *
                               (2u * s.k * s.rows + 4u * s.k * s.columns + 4u * s.rows * s.columns);
  ggml_context* context = ggml_init({operands + (16u << 20), nullptr, false});
  ggml_tensor* weights = ggml_new_tensor_3d(context, s.weights, s.k, s.rows, s.heads);
  ggml_tensor* columns = s.permutedColumns ? ggml_new_tensor_3d(context, s.activations, s.k, s.heads, s.columns)
                                           : ggml_new_tensor_3d(context, s.activations, s.k, s.columns, s.heads);
  fill(weights);
  fill(columns);
  ggml_tensor* product =
      ggml_mul_mat(context, weights, s.permutedColumns ? ggml_permute(context, columns, 0, 2, 1, 3) : columns);
  ggml_cgraph* graph = ggml_new_graph(context);
  ggml_build_forward_expand(graph, product);
  ggml_cplan plan = ggml_graph_plan(graph, threads);
  std::vector<std::uint8_t> work(plan.work_size);
  plan.work_data = work.data();
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    ggml_graph_compute(graph, &plan);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  ggml_free(context);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 1;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const bool turbo = argc > 3 && std::strcmp(argv[3], "turbo") == 0;
  if (threads < 1 || runs < 1 || (argc > 3 && !turbo && std::strcmp(argv[3], "base") != 0)) {
    std::fprintf(stderr, "usage: products [THREADS [RUNS [base|turbo]]]\n");
    return 2;
  }
  std::printf("%s, %d thread(s), fastest of %d runs\n",
              turbo ? "q5_0 products at the large model's encoder shapes" : "f16 products at Base's encoder shapes",
              threads, runs);
  for (const productShape& s : turbo ? std::vector<productShape>(std::begin(turboShapes), std::end(turboShapes))
                                     : std::vector<productShape>(std::begin(baseShapes), std::end(baseShapes))) {
    const double seconds = timeProduct(s, threads, runs);
    const double flop = 2.0 * s.k * s.rows * s.columns * s.heads;
    std::printf("%-26s %9.2f ms %8.1f GFLOP/s\n", s.name, seconds * 1e3, flop / seconds / 1e9);
  }
  return 0;
}
