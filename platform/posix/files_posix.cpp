// Whole-file I/O with POSIX descriptors, so a new file is created with mode 0600 from the start
// rather than narrowed afterwards.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace platform {

namespace {

constexpr mode_t ownerOnly = 0600;
constexpr std::size_t readChunk = 64 * 1024;

error failure(const char* what, const std::filesystem::path& file) {
  return error::onPath(std::string(what) + " " + file.string() + ": " + std::strerror(errno));
}

struct descriptor {
  int fd;
  ~descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

error readFile(const std::filesystem::path& file, std::string& contents) {
  descriptor d{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (d.fd < 0) return failure("cannot open", file);
  std::string read;
  char buffer[readChunk];
  for (;;) {
    const ssize_t n = ::read(d.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure("cannot read", file);
    if (n == 0) break;
    read.append(buffer, static_cast<std::size_t>(n));
  }
  contents = std::move(read);
  return error::ok();
}

error writeFile(const std::filesystem::path& file, std::string_view contents) {
  descriptor d{::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly)};
  if (d.fd < 0) return failure("cannot create", file);
  // O_CREAT's mode applies only to a new file; an old one being truncated is narrowed too.
  if (::fchmod(d.fd, ownerOnly) != 0) return failure("cannot restrict", file);
  const char* at = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const ssize_t n = ::write(d.fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failure("cannot write", file);
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(d.fd) != 0) return failure("cannot flush", file);
  const int fd = d.fd;
  d.fd = -1;
  if (::close(fd) != 0) return failure("cannot close", file);
  return error::ok();
}

error createNewFile(const std::filesystem::path& file, bool& taken) {
  descriptor d{::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly)};
  taken = d.fd < 0 && errno == EEXIST;
  if (d.fd < 0) return failure("cannot create", file);
  const int fd = d.fd;
  d.fd = -1;
  if (::close(fd) != 0) return failure("cannot close", file);
  return error::ok();
}

// The folder is flushed after the rename so the new name survives a power cut; a folder that
// cannot be flushed does not undo a replacement that has already happened.
error replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return failure("cannot replace", to);
  const auto folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
  descriptor d{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) ::fsync(d.fd);
  return error::ok();
}

}  // namespace platform
