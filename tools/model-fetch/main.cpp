// model-fetch: the model download's operations as a command.
//   model-fetch fetch [--direct] [--trust CA-FILE] URL SIZE OUTPUT
//   model-fetch verify SIZE DIGEST FILE
//   model-fetch proxy URL      prints the proxy a download request for URL would use
// fetch prints the last percent, then each worker's ranges, bytes and time span.
// Exit status 0 on success, 1 on failure (the error on standard error), 2 on bad usage.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "models/catalog.h"
#include "models/download.h"
#include "models/proxy.h"

namespace {
// Progress is only counted; the last percent and each worker's share are printed at the end.
class quietSink : public models::downloadSink {
public:
  void progress(const std::function<int()>& step) override {
    std::lock_guard hold(lock);
    percent = step();
  }
  void shareDone(const models::workerShare& share) override {
    std::lock_guard hold(lock);
    shares.push_back(share);
  }
  // One line per worker, the first range first: "worker 0: 9 ranges, 36000000 bytes, 0.41 s to 4.02 s".
  void printShares() {
    std::lock_guard hold(lock);
    std::sort(shares.begin(), shares.end(), [](auto& a, auto& b) { return a.worker < b.worker; });
    auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    for (const auto& s : shares) {
      std::string who = s.worker < 0 ? "first range" : "worker " + std::to_string(s.worker);
      std::printf("%s: %d ranges, %lld bytes, %.2f s to %.2f s\n", who.c_str(), s.ranges,
                  static_cast<long long>(s.bytes), seconds(s.began), seconds(s.ended));
    }
  }
  int percent = 0;

private:
  std::mutex lock;
  std::vector<models::workerShare> shares;
};

int usage() {
  std::fprintf(stderr,
               "usage: model-fetch fetch [--direct] [--trust CA-FILE] URL SIZE OUTPUT\n"
               "       model-fetch verify SIZE DIGEST FILE\n"
               "       model-fetch proxy URL\n");
  return 2;
}

int report(const platform::error& e) {
  if (!e) return 0;
  std::fprintf(stderr, "%s\n", e.text.c_str());
  return 1;
}

int runFetch(std::vector<std::string> args) {
  bool direct = false;
  models::downloadLimits limits;
  while (!args.empty() && args[0].rfind("--", 0) == 0) {
    if (args[0] == "--direct") {
      direct = true;
      args.erase(args.begin());
    } else if (args[0] == "--trust" && args.size() > 1) {
      limits.trustAnchors = args[1];
      args.erase(args.begin(), args.begin() + 2);
    } else {
      return usage();
    }
  }
  if (args.size() != 3) return usage();
  quietSink sink;
  auto e =
      models::fetch(sink, models::context::background(), args[0], args[2], std::atoll(args[1].c_str()), direct, limits);
  if (!e) std::printf("downloaded, %d%%\n", sink.percent);
  if (!e) sink.printShares();
  return report(e);
}

int runVerify(const std::vector<std::string>& args) {
  if (args.size() != 3) return usage();
  models::modelSource entry{"", "", "", args[1], std::atoll(args[0].c_str())};
  return report(entry.verify(args[2]));
}

int runProxy(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage();
  auto transport = models::defaultModelTransport();
  models::configureModelTransport(transport);
  std::string proxy = transport.proxy ? transport.proxy(args[0]) : "";
  std::printf("%s\n", proxy.empty() ? "direct" : proxy.c_str());
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "fetch") return runFetch(args);
  if (command == "verify") return runVerify(args);
  if (command == "proxy") return runProxy(args);
  return usage();
}
