#include "platform/file_access.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
// The caller passes errno by value, so building the message cannot change the code it reports.
error failed(const char* operation, const std::filesystem::path& file, int code) {
  return error::onPath(std::string(operation) + " " + file.string() + ": " + std::strerror(code));
}

class posixReader final : public fileReader {
public:
  posixReader(int fd, std::filesystem::path file) : fd(fd), file(std::move(file)) {}
  ~posixReader() override { ::close(fd); }

  bool isRegular() const override {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  }

  error read(void* buffer, std::size_t capacity, std::size_t& got) override {
    got = 0;
    for (;;) {
      ssize_t n = ::read(fd, buffer, capacity);
      if (n >= 0) {
        // Success with `got` at 0 means end of file when capacity is not 0.
        got = static_cast<std::size_t>(n);
        return error::ok();
      }
      if (errno != EINTR) return failed("read", file, errno);
    }
  }

private:
  int fd;
  std::filesystem::path file;
};

class posixWriter final : public fileWriter {
public:
  posixWriter(int fd, std::filesystem::path file) : fd(fd), file(std::move(file)) {}
  ~posixWriter() override { close(); }

  error writeAt(std::int64_t offset, const void* data, std::size_t size) override {
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return failed("write", file, errno);
      }
      // pwrite may take only part: if 4 of 10 bytes at offset 100 are written, the next pass
      // writes 6 at 104.
      bytes += n;
      offset += n;
      size -= static_cast<std::size_t>(n);
    }
    return error::ok();
  }

  // Repeated calls succeed without effect. The destructor drops this result, so call it directly
  // to learn of a close error.
  error close() override {
    if (fd < 0) return error::ok();
    int result = ::close(fd);
    fd = -1;
    return result == 0 ? error::ok() : failed("close", file, errno);
  }

private:
  int fd;
  std::filesystem::path file;
};
}  // namespace

std::unique_ptr<fileReader> openForReading(const std::filesystem::path& file, error& failure) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failure = failed("open", file, errno);
    return nullptr;
  }
  return std::make_unique<posixReader>(fd, file);
}

std::unique_ptr<fileWriter> createForWriting(const std::filesystem::path& file, error& failure) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    failure = failed("open", file, errno);
    return nullptr;
  }
  return std::make_unique<posixWriter>(fd, file);
}

}  // namespace platform
