// The default recording device through waveIn: the wave mapper converts whatever the device
// delivers into the engine's 16 kHz mono 16-bit samples. Buffers come back on an event that
// one capture thread waits on; that thread alone adds, resets and collects them, so no buffer
// is handed to the device after a reset.
#include <windows.h>

#include <mmsystem.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/thread_start.h"
#include "platform/win32/owned_handle_win32.h"
#include "receiver/microphone.h"
#include "receiver/recording.h"

namespace receiving {

namespace {

constexpr DWORD sampleRate = 16000;
constexpr WORD bytesPerSample = 2;
constexpr DWORD bufferBytes = sampleRate * bytesPerSample / 20;  // 50 ms: what a release waits for at most
constexpr std::size_t bufferCount = 8;
constexpr DWORD waitMillis = 100;
// A device that returns no buffer for this long is gone (removed, or its driver stopped).
constexpr ULONGLONG silentDeviceMillis = 2000;

class waveInCapture final : public microphone {
public:
  bool present() override { return waveInGetNumDevs() > 0; }

  bool start(std::function<void(recordingEnd)> endedByItself) override {
    if (device) return false;
    ended = std::move(endedByItself);
    stopping = false;
    over = false;
    oldest = 0;
    cut = false;
    buffer = recordingBuffer();
    if (!open()) return false;
    if (!platform::startThread(capture, [this] { captureLoop(); })) {
      close();
      return false;
    }
    return true;
  }

  recorded stop() override {
    if (!device) return {};
    stopping = true;
    SetEvent(ready.get());
    if (capture.joinable()) capture.join();
    recorded got{buffer.take(), cut};
    close();
    return got;
  }

private:
  bool open() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = bytesPerSample * 8;
    format.nBlockAlign = bytesPerSample;
    format.nAvgBytesPerSec = sampleRate * bytesPerSample;
    ready.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!ready) return false;
    if (waveInOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(ready.get()), 0, CALLBACK_EVENT) !=
        MMSYSERR_NOERROR) {
      device = nullptr;
      close();
      return false;
    }
    for (std::size_t i = 0; i < bufferCount; ++i) {
      headers[i] = WAVEHDR{};
      headers[i].lpData = samples[i].data();
      headers[i].dwBufferLength = bufferBytes;
      if (waveInPrepareHeader(device, &headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
          waveInAddBuffer(device, &headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        close();
        return false;
      }
    }
    if (waveInStart(device) != MMSYSERR_NOERROR) {
      close();
      return false;
    }
    return true;
  }

  void close() {
    if (device) {
      waveInReset(device);
      for (WAVEHDR& header : headers)
        if (header.dwFlags & WHDR_PREPARED) waveInUnprepareHeader(device, &header, sizeof(WAVEHDR));
      waveInClose(device);
      device = nullptr;
    }
    ready.close();  // after the device, which sets it
  }

  // Ends the recording by itself, once: the news goes to the UI thread, which then calls `stop`.
  void endByItself(recordingEnd why) {
    if (over) return;
    over = true;
    if (why == recordingEnd::deviceLost) cut = true;
    if (ended) ended(why);
  }

  // Takes the buffers the device has filled, oldest first, and re-adds each while the recording
  // goes on. They are re-added in the order they come back, so the queue stays a ring that
  // starts at `oldest`.
  bool collect() {
    bool any = false;
    for (std::size_t taken = 0; taken < bufferCount && (headers[oldest].dwFlags & WHDR_DONE); ++taken) {
      WAVEHDR& header = headers[oldest];
      oldest = (oldest + 1) % bufferCount;
      any = true;
      if (!over && buffer.append(std::string_view(header.lpData, header.dwBytesRecorded)))
        endByItself(recordingEnd::limit);
      header.dwFlags &= ~WHDR_DONE;
      header.dwBytesRecorded = 0;
      if (!stopping && !over && waveInAddBuffer(device, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        endByItself(recordingEnd::deviceLost);
    }
    return any;
  }

  void captureLoop() {
    ULONGLONG lastBuffer = GetTickCount64();
    while (!stopping) {
      WaitForSingleObject(ready.get(), waitMillis);
      if (collect()) lastBuffer = GetTickCount64();
      else if (!over && GetTickCount64() - lastBuffer > silentDeviceMillis) endByItself(recordingEnd::deviceLost);
    }
    waveInReset(device);  // every buffer still queued comes back done, with what it holds
    collect();
  }

  HWAVEIN device = nullptr;
  platform::ownedKernelHandle ready;
  std::array<WAVEHDR, bufferCount> headers{};
  std::size_t oldest = 0;  // capture thread: the header the device returns next
  std::array<std::array<char, bufferBytes>, bufferCount> samples{};
  std::thread capture;
  std::atomic<bool> stopping{false};
  bool over = false;  // capture thread: the recording ended by itself; nothing more is kept
  bool cut = false;   // capture thread until joined
  recordingBuffer buffer;
  std::function<void(recordingEnd)> ended;
};

}  // namespace

microphone& waveInMicrophone() {
  static waveInCapture system;
  return system;
}

}  // namespace receiving
