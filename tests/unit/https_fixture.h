#pragma once
// Real peers for download tests, all on 127.0.0.1: a test certificate authority made with openssl,
// nginx over HTTPS, the fault-injecting server (fault_server.py), tinyproxy and dante. Each lives
// in a fresh folder under the build folder and is stopped (and the folder removed) when the
// object goes away.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fixture {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const fs::path sourceDir = fs::path(__FILE__).parent_path();

inline std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> lines(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Deterministic bytes that do not repeat within a range, so that a misplaced piece is noticed.
inline void writePattern(const fs::path& file, std::int64_t size, std::uint64_t seed = 0x9e3779b97f4a7c15ull) {
  std::ofstream out(file, std::ios::binary);
  std::vector<std::uint64_t> block(1 << 16);
  std::uint64_t x = seed;
  for (std::int64_t written = 0; written < size;) {
    for (auto& w : block) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      w = x;
    }
    auto n = std::min<std::int64_t>(size - written, std::int64_t(block.size() * 8));
    out.write(reinterpret_cast<const char*>(block.data()), n);
    written += n;
  }
}

// A unique folder under the current (build) folder.
class folder {
public:
  explicit folder(const std::string& prefix) {
    std::random_device seed;
    path =
        fs::current_path() / "download-fixtures" / (prefix + "-" + std::to_string(seed()) + std::to_string(getpid()));
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  ~folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  folder(const folder&) = delete;
  folder& operator=(const folder&) = delete;
  fs::path path;
};

inline void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A certificate authority and a server certificate for 127.0.0.1 and localhost that it signed.
struct authority {
  fs::path caFile, certFile, keyFile;
  explicit authority(const fs::path& dir)
      : caFile(dir / "ca.pem"), certFile(dir / "server.pem"), keyFile(dir / "server.key") {
    const std::string d = dir.string();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509" + ec + " -keyout " + d + "/ca.key -out " + caFile.string() +
        " -days 2 -subj '/CN=Tallowick test CA'");
    run("openssl req" + ec + " -keyout " + keyFile.string() + " -out " + d + "/server.csr -subj '/CN=127.0.0.1'");
    std::ofstream(dir / "ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n";
    run("openssl x509 -req -in " + d + "/server.csr -CA " + caFile.string() + " -CAkey " + d +
        "/ca.key -CAcreateserial -days 2 -extfile " + d + "/ext.cnf -out " + certFile.string());
  }
};

// A child process, stopped with SIGTERM (then SIGKILL) when the object goes away.
class child {
public:
  child() = default;
  child(const std::vector<std::string>& argv, const fs::path& output) { start(argv, output); }
  ~child() { stop(); }
  child(const child&) = delete;
  child& operator=(const child&) = delete;

  void start(const std::vector<std::string>& argv, const fs::path& output) {
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      FILE* f = std::fopen(output.c_str(), "a");
      if (f) {
        dup2(fileno(f), 1);
        dup2(fileno(f), 2);
      }
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }

  bool alive() {
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return false;
    }
    return true;
  }

  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

private:
  pid_t pid = -1;
};

inline bool accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// A port that was free a moment ago; the server that takes it is retried on a clash.
inline int freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// Waits until the child has `bound` its port and accepts on it; false when it died or took too
// long. A connection alone can reach another server that took the port first.
template <typename Bound>
bool waitListening(child& c, int port, Bound&& bound, std::chrono::seconds timeout = 20s) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (!c.alive()) return false;
    if (bound() && accepts(port)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Starts a server on a fresh port, retrying when the port was taken meanwhile. `bound` tells
// that the child itself holds the port (by default a connection is taken as proof).
template <typename Start, typename Bound>
int startOnFreePort(child& c, Start&& startAt, Bound&& bound) {
  for (int tries = 0; tries < 8; ++tries) {
    int port = freePort();
    startAt(port);
    if (waitListening(c, port, bound)) return port;
    c.stop();
  }
  throw std::runtime_error("server did not start");
}

template <typename Start>
int startOnFreePort(child& c, Start&& startAt) {
  return startOnFreePort(c, startAt, [] { return true; });
}

// Polls `condition` until it holds or `timeout` passes; servers write their logs after answering.
template <typename Condition>
bool eventually(Condition&& condition, std::chrono::seconds timeout = 10s) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

inline bool runningAsRoot() { return geteuid() == 0; }

// nginx over HTTPS serving files from www/files, with redirect locations:
//   /redirect/https -> https://127.0.0.1:port/files/<name>, /redirect/http -> the http URL,
//   /chain<k>/<name> -> ... k relative redirects ... -> /files/<name>
class nginx {
public:
  explicit nginx(const std::string& rateLimit = "") : dir("nginx"), ca(dir.path) {
    fs::create_directories(dir.path / "www" / "files");
    fs::create_directories(dir.path / "tmp");
    // nginx keeps retrying a taken port for seconds while still alive; it writes its pid file
    // only once every listening socket is its own.
    auto pidFile = dir.path / "nginx.pid";
    port = startOnFreePort(
        process,
        [&](int p) {
          std::error_code ec;
          fs::remove(pidFile, ec);
          writeConfig(p, rateLimit);
          process.start({"nginx", "-p", dir.path.string(), "-c", (dir.path / "nginx.conf").string(), "-e",
                         (dir.path / "error.log").string()},
                        dir.path / "output.log");
        },
        [&] { return fs::exists(pidFile); });
  }

  // Adds a file of `size` pattern bytes; returns its path on disk.
  fs::path addFile(const std::string& name, std::int64_t size, std::uint64_t seed = 7) {
    auto file = dir.path / "www" / "files" / name;
    writePattern(file, size, seed);
    fs::permissions(file,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    return file;
  }

  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port) + path; }
  // One line per request: "<uri> <status> <range header or ->", once `count` lines are logged
  // (nginx logs a request after answering it).
  std::vector<std::string> requests(std::size_t count) const {
    eventually([&] { return lines(dir.path / "access.log").size() >= count; });
    return lines(dir.path / "access.log");
  }

  folder dir;
  authority ca;
  child process;
  int port = 0;

private:
  void writeConfig(int p, const std::string& rateLimit) {
    std::string d = dir.path.string();
    std::ostringstream c;
    c << "worker_processes 2;\ndaemon off;\npid " << d << "/nginx.pid;\nerror_log " << d << "/error.log warn;\n";
    if (runningAsRoot()) c << "user root;\n";
    c << "events { worker_connections 512; }\nhttp {\n"
      << "  log_format ranges '$uri $status $http_range';\n"
      << "  access_log " << d << "/access.log ranges;\n"
      << "  client_body_temp_path " << d << "/tmp;\n  sendfile on;\n  keepalive_requests 100000;\n"
      << "  server {\n    listen 127.0.0.1:" << p << " ssl;\n"
      << "    ssl_certificate " << ca.certFile.string() << ";\n    ssl_certificate_key " << ca.keyFile.string() << ";\n"
      << "    root " << d << "/www;\n    absolute_redirect off;\n";
    if (!rateLimit.empty()) c << "    limit_rate " << rateLimit << ";\n";
    c << "    location ~ ^/redirect/https/(.*)$ { return 302 https://127.0.0.1:" << p << "/files/$1; }\n"
      << "    location ~ ^/redirect/http/(.*)$ { return 302 http://127.0.0.1:" << p << "/files/$1; }\n"
      << "    location ~ ^/chain1/(.*)$ { return 302 /files/$1; }\n";
    for (int k = 2; k <= 8; ++k)
      c << "    location ~ ^/chain" << k << "/(.*)$ { return 302 /chain" << (k - 1) << "/$1; }\n";
    c << "  }\n}\n";
    std::ofstream(dir.path / "nginx.conf") << c.str();
  }
};

// fault_server.py serving one file in one misbehaving mode.
class faultServer {
public:
  faultServer(const std::string& mode, std::int64_t size, std::int64_t at = 0, std::int64_t after = 1'000'000,
              std::int64_t total = -1)
      : dir("fault"), ca(dir.path) {
    file = dir.path / "model.bin";
    writePattern(file, size, 11);
    auto portFile = dir.path / "port";
    process.start({"python3",     (sourceDir / "fault_server.py").string(),
                   "--mode",      mode,
                   "--file",      file.string(),
                   "--cert",      ca.certFile.string(),
                   "--key",       ca.keyFile.string(),
                   "--log",       (dir.path / "requests.log").string(),
                   "--sent-log",  (dir.path / "sent.log").string(),
                   "--port-file", portFile.string(),
                   "--at",        std::to_string(at),
                   "--after",     std::to_string(after),
                   "--total",     std::to_string(total)},
                  dir.path / "output.log");
    auto until = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(portFile)) {
      if (!process.alive() || std::chrono::steady_clock::now() > until)
        throw std::runtime_error("fault server did not start");
      std::this_thread::sleep_for(20ms);
    }
    port = std::stoi(readAll(portFile));
  }

  std::string url(const std::string& path = "/model.bin") const {
    return "https://127.0.0.1:" + std::to_string(port) + path;
  }
  // The "Range" header of every request in arrival order ("-" for none).
  std::vector<std::string> ranges() const { return lines(dir.path / "requests.log"); }
  // Body bytes written for all requests so far (redirect bodies included).
  std::int64_t bytesSent() const {
    std::int64_t sum = 0;
    for (const auto& line : lines(dir.path / "sent.log")) sum += std::stoll(line.substr(line.rfind(' ') + 1));
    return sum;
  }

  folder dir;
  authority ca;
  child process;
  fs::path file;
  int port = 0;
};

// tinyproxy as an HTTP proxy that may CONNECT to `targetPort`.
class tinyproxy {
public:
  explicit tinyproxy(int targetPort) : dir("tinyproxy") {
    port = startOnFreePort(process, [&](int p) {
      std::ofstream(dir.path / "tinyproxy.conf")
          << "Port " << p << "\nListen 127.0.0.1\nTimeout 60\nLogFile \"" << (dir.path / "tinyproxy.log").string()
          << "\"\nLogLevel Connect\nMaxClients 64\nAllow 127.0.0.1\nConnectPort " << targetPort << "\n";
      process.start({"tinyproxy", "-d", "-c", (dir.path / "tinyproxy.conf").string()}, dir.path / "output.log");
    });
  }
  std::string log() const { return readAll(dir.path / "tinyproxy.log"); }

  folder dir;
  child process;
  int port = 0;
};

// dante as a SOCKS5 proxy without authentication, internal and external 127.0.0.1.
class dante {
public:
  dante() : dir("dante") {
    port = startOnFreePort(process, [&](int p) {
      std::ofstream c(dir.path / "danted.conf");
      c << "logoutput: " << (dir.path / "danted.log").string() << "\ninternal: 127.0.0.1 port = " << p
        << "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n";
      if (runningAsRoot()) c << "user.privileged: root\nuser.unprivileged: root\n";
      c << "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: connect disconnect\n}\n"
        << "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  command: connect\n  log: connect disconnect\n}\n";
      c.close();
      process.start({"danted", "-f", (dir.path / "danted.conf").string(), "-p", (dir.path / "danted.pid").string()},
                    dir.path / "output.log");
    });
  }
  std::string log() const { return readAll(dir.path / "danted.log"); }

  folder dir;
  child process;
  int port = 0;
};
}  // namespace fixture
