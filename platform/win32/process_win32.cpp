#include "platform/process.h"

#include <windows.h>

#include <thread>

#include "platform/command_line.h"
#include "platform/utf16.h"

namespace {
constexpr DWORD waitSliceMilliseconds = 5;
constexpr DWORD writeChunk = 65536;
constexpr DWORD readChunk = 65536;
constexpr UINT killedExitCode = 0xC000013A;

struct handle {
  HANDLE value = nullptr;
  handle() = default;
  explicit handle(HANDLE v) : value(v == INVALID_HANDLE_VALUE ? nullptr : v) {}
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  handle(handle&& other) noexcept : value(other.value) { other.value = nullptr; }
  handle& operator=(handle&& other) noexcept {
    if (this != &other) {
      close();
      value = other.value;
      other.value = nullptr;
    }
    return *this;
  }
  ~handle() { close(); }
  void close() {
    if (value) CloseHandle(value);
    value = nullptr;
  }
  explicit operator bool() const { return value != nullptr; }
};

error lastError(const char* what) {
  return error::of(std::string(what) + " (Windows error " + std::to_string(GetLastError()) + ")");
}

// A pipe whose `childEnd` is inheritable and whose other end stays with the receiver.
bool makePipe(handle& read, handle& write, bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &inherit, 0)) return false;
  read.value = r;
  write.value = w;
  SetHandleInformation(childReads ? w : r, HANDLE_FLAG_INHERIT, 0);
  return true;
}

handle openNul(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr));
}

// Kills the whole tree when the job is closed, so no engine outlives a closed receiver.
handle makeKillingJob() {
  handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.value, JobObjectExtendedLimitInformation, &limits, sizeof limits))
    job.close();
  return job;
}

// Only the three standard handles are handed to the child, not every inheritable handle of
// the receiver (sockets of other connections included).
struct handleList {
  std::vector<char> storage;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  HANDLE handles[3]{};

  bool make(HANDLE in, HANDLE out, HANDLE err) {
    handles[0] = in;
    handles[1] = out;
    handles[2] = err;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage.resize(size);
    list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return (list = nullptr), false;
    std::size_t count = out == err ? 2 : 3;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      return (list = nullptr), false;
    }
    return true;
  }
  ~handleList() {
    if (list) DeleteProcThreadAttributeList(list);
  }
};

bool createSuspended(std::wstring& line, const std::wstring& folder, HANDLE in, HANDLE out,
                     HANDLE err, bool restrictHandles, PROCESS_INFORMATION& info) {
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = in;
  startup.StartupInfo.hStdOutput = out;
  startup.StartupInfo.hStdError = err;
  DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED;
  handleList inherited;
  if (restrictHandles) {
    if (!inherited.make(in, out, err)) return false;
    startup.lpAttributeList = inherited.list;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  return CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        folder.c_str(), &startup.StartupInfo, &info);
}

void writeAll(HANDLE sink, std::vector<std::string_view> pieces) {
  for (auto piece : pieces) {
    while (!piece.empty()) {
      DWORD count = static_cast<DWORD>(std::min<std::size_t>(piece.size(), writeChunk));
      DWORD written = 0;
      if (!WriteFile(sink, piece.data(), count, &written, nullptr)) return;  // child stopped reading
      piece.remove_prefix(written);
    }
  }
}

void readAll(HANDLE source, std::string& output) {
  char buffer[readChunk];
  DWORD count = 0;
  while (ReadFile(source, buffer, sizeof buffer, &count, nullptr) && count > 0)
    output.append(buffer, count);
}
}  // namespace

childOutcome runChild(const childProcess& child, const endedCheck& ended) {
  childOutcome outcome;
  handle inRead, inWrite, outRead, outWrite;
  if (!makePipe(outRead, outWrite, false)) return {{}, -1, lastError("cannot create pipe")};
  handle nulIn, nulErr = openNul(GENERIC_WRITE);
  if (child.input) {
    if (!makePipe(inRead, inWrite, true)) return {{}, -1, lastError("cannot create pipe")};
  } else {
    nulIn = openNul(GENERIC_READ);
  }
  HANDLE childIn = child.input ? inRead.value : nulIn.value;
  if (!childIn || !nulErr) return {{}, -1, lastError("cannot open NUL")};

  std::wstring line = widen(commandLine(narrow(child.program.wstring()), child.arguments));
  std::wstring folder = child.workingFolder.wstring();
  PROCESS_INFORMATION info{};
  if (!createSuspended(line, folder, childIn, outWrite.value, nulErr.value, true, info) &&
      !createSuspended(line, folder, childIn, outWrite.value, nulErr.value, false, info))
    return {{}, -1, lastError("cannot start process")};
  handle process(info.hProcess), thread(info.hThread);
  handle job = makeKillingJob();
  if (job && !AssignProcessToJobObject(job.value, process.value)) job.close();
  ResumeThread(thread.value);

  // The child holds its own copies now; ours would keep the pipes open forever.
  outWrite.close();
  inRead.close();
  nulIn.close();
  nulErr.close();

  std::thread reader(readAll, outRead.value, std::ref(outcome.output));
  std::thread writer;
  if (child.input) {
    writer = std::thread([&] {
      writeAll(inWrite.value, *child.input);
      inWrite.close();
    });
  }

  auto killTree = [&] {
    if (job) TerminateJobObject(job.value, killedExitCode);
    else TerminateProcess(process.value, killedExitCode);
  };
  bool killed = false;
  while (WaitForSingleObject(process.value, waitSliceMilliseconds) == WAIT_TIMEOUT) {
    if (!killed && ended && ended()) {
      killed = true;
      killTree();
    }
  }
  if (job) TerminateJobObject(job.value, killedExitCode);  // whatever the child left running
  if (writer.joinable()) writer.join();
  reader.join();

  DWORD code = 0;
  GetExitCodeProcess(process.value, &code);
  if (killed) outcome.err = error::of("process killed");
  else if (code != 0) outcome.err = error::of("exit status " + std::to_string(code));
  if (!killed) outcome.exitCode = static_cast<int>(code);
  return outcome;
}
