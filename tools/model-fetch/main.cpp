// model-fetch: the model download's operations as a command.
//   model-fetch fetch [--direct] [--trust CA-FILE] URL SIZE OUTPUT
//   model-fetch verify SIZE DIGEST FILE
//   model-fetch proxy URL      prints the proxy a download request for URL would use
// Exit status 0 on success, 1 on failure (the error on standard error), 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "models/catalog.h"
#include "models/download.h"
#include "models/proxy.h"

namespace {
// Progress is only counted; the last percent is printed at the end.
class quietSink : public downloadSink {
public:
  void progress(const std::function<int()>& step) override {
    std::lock_guard hold(lock);
    percent = step();
  }
  int percent = 0;

private:
  std::mutex lock;
};

int usage() {
  std::fprintf(stderr,
               "usage: model-fetch fetch [--direct] [--trust CA-FILE] URL SIZE OUTPUT\n"
               "       model-fetch verify SIZE DIGEST FILE\n"
               "       model-fetch proxy URL\n");
  return 2;
}

int report(const error& e) {
  if (!e) return 0;
  std::fprintf(stderr, "%s\n", e.text.c_str());
  return 1;
}

int runFetch(std::vector<std::string> args) {
  bool direct = false;
  downloadLimits limits;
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
  auto e = fetch(sink, context::background(), args[0], args[2], std::atoll(args[1].c_str()), direct, limits);
  if (!e) std::printf("downloaded, %d%%\n", sink.percent);
  return report(e);
}

int runVerify(const std::vector<std::string>& args) {
  if (args.size() != 3) return usage();
  modelSource entry{"", "", "", args[1], std::atoll(args[0].c_str())};
  return report(entry.verify(args[2]));
}

int runProxy(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage();
  auto transport = defaultModelTransport();
  configureModelTransport(transport);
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
