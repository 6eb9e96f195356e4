#include "platform/process.h"

#include <windows.h>

#include <functional>
#include <mutex>
#include <thread>

#include "platform/command_line.h"
#include "platform/win32/owned_handle_win32.h"

namespace platform {

namespace {
constexpr DWORD waitSliceMilliseconds = 5;
constexpr DWORD writeChunk = 65536;
constexpr DWORD readChunk = 65536;
constexpr UINT killedExitCode = 0xC000013A;
// A crash or a missing-disk condition in the child ends it at once instead of holding it in a
// box until its deadline; a child inherits the error mode in force when it is created.
constexpr UINT quietErrorMode = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;

using handle = ownedKernelHandle;

error lastError(const char* what) {
  return error::of(std::string(what) + " (Windows error " + std::to_string(GetLastError()) + ")");
}

// A pipe whose `childEnd` is inheritable and whose other end stays with the receiver.
bool makePipe(handle& read, handle& write, bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &inherit, 0)) return false;
  read.reset(r);
  write.reset(w);
  SetHandleInformation(childReads ? w : r, HANDLE_FLAG_INHERIT, 0);
  return true;
}

handle openNul(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
}

// Kills the whole tree when the job is closed, so no engine outlives a closed receiver.
handle makeKillingJob() {
  handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) job.close();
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
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE), nullptr,
                                   nullptr)) {
      DeleteProcThreadAttributeList(list);
      return (list = nullptr), false;
    }
    return true;
  }
  ~handleList() {
    if (list) DeleteProcThreadAttributeList(list);
  }
};

bool createSuspended(std::wstring& line, const std::wstring& folder, HANDLE in, HANDLE out, HANDLE err,
                     bool restrictHandles, PROCESS_INFORMATION& info) {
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
  return CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, folder.c_str(),
                        &startup.StartupInfo, &info);
}

// The error mode is the process's own, so the receiver holds the quiet mode only while it
// creates a child, and one creation at a time, so that every caller restores what it found.
bool createQuietly(std::wstring& line, const std::wstring& folder, HANDLE in, HANDLE out, HANDLE err,
                   PROCESS_INFORMATION& info) {
  static std::mutex creating;
  std::lock_guard lock(creating);
  UINT previous = GetErrorMode();
  SetErrorMode(previous | quietErrorMode);
  bool created = createSuspended(line, folder, in, out, err, true, info) ||
                 createSuspended(line, folder, in, out, err, false, info);
  DWORD failure = GetLastError();
  SetErrorMode(previous);
  SetLastError(failure);
  return created;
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
  while (ReadFile(source, buffer, sizeof buffer, &count, nullptr) && count > 0) output.append(buffer, count);
}
}  // namespace

childOutcome runChild(const childProcess& child, const endedCheck& ended, const threadStarter& start) {
  childOutcome outcome;
  handle inRead, inWrite, outRead, outWrite;
  if (!makePipe(outRead, outWrite, false)) return {{}, -1, lastError("cannot create pipe")};
  handle nulIn, nulErr = openNul(GENERIC_WRITE);
  if (child.input) {
    if (!makePipe(inRead, inWrite, true)) return {{}, -1, lastError("cannot create pipe")};
  } else {
    nulIn = openNul(GENERIC_READ);
  }
  HANDLE childIn = child.input ? inRead.get() : nulIn.get();
  if (!childIn || !nulErr) return {{}, -1, lastError("cannot open NUL")};

  std::wstring line = commandLine(child.program.native(), child.arguments);
  std::wstring folder = child.workingFolder.native();
  PROCESS_INFORMATION info{};
  if (!createQuietly(line, folder, childIn, outWrite.get(), nulErr.get(), info))
    return {{}, -1, lastError("cannot start process")};
  handle process(info.hProcess), thread(info.hThread);
  handle job = makeKillingJob();
  if (job && !AssignProcessToJobObject(job.get(), process.get())) job.close();

  // The child holds its own copies now; ours would keep the pipes open forever.
  outWrite.close();
  inRead.close();
  nulIn.close();
  nulErr.close();

  auto killTree = [&] {
    if (job) TerminateJobObject(job.get(), killedExitCode);
    else TerminateProcess(process.get(), killedExitCode);
  };

  // The pipe threads start while the child is still suspended: if one cannot start, the child
  // is ended before it ran, and a thread already started ends with the pipes.
  std::thread reader, writer;
  bool started = start(reader, [&] { readAll(outRead.get(), outcome.output); }) && (!child.input || start(writer, [&] {
                   writeAll(inWrite.get(), *child.input);
                   inWrite.close();
                 }));
  if (!started) {
    killTree();
    WaitForSingleObject(process.get(), INFINITE);
    if (!writer.joinable()) inWrite.close();
    if (writer.joinable()) writer.join();
    if (reader.joinable()) reader.join();
    return {{}, -1, error::of("cannot start a pipe thread")};
  }
  ResumeThread(thread.get());

  bool killed = false;
  while (WaitForSingleObject(process.get(), waitSliceMilliseconds) == WAIT_TIMEOUT) {
    if (!killed && ended && ended()) {
      killed = true;
      killTree();
    }
  }
  if (job) TerminateJobObject(job.get(), killedExitCode);  // whatever the child left running
  if (writer.joinable()) writer.join();
  reader.join();

  DWORD code = 0;
  std::optional<unsigned long> exitCode;
  if (GetExitCodeProcess(process.get(), &code)) exitCode = code;
  outcome.err = exitCodeError(killed, exitCode);
  if (!killed && exitCode) outcome.exitCode = static_cast<int>(code);
  return outcome;
}

}  // namespace platform
