#include "receiver/channel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/json.h"
#include "platform/random.h"
#include "receiver/frame.h"
#include "receiver/ipv4.h"

namespace receiving {

namespace {

using steadyClock = std::chrono::steady_clock;

constexpr const char* audioOp = "audio";

// A decoded request and the length of the frame body it came in.
struct openedRequest {
  protocol::message request;
  std::uint32_t length = 0;
};

// The request on `connection`, opened and decoded. The body is read as it arrives and opened in
// its own bytes; a request too long for its op is refused before its members are decoded.
std::optional<openedRequest> readRequest(platform::tcpStream& connection, const platform::aesGcm& cipher,
                                         const challengeBytes& challenge) {
  std::uint8_t field[lengthFieldSize];
  if (!connection.readExact(field, sizeof field)) return std::nullopt;
  std::uint32_t length = decodeLength(field);
  if (length < minFrameLength || length > maxFrameLength) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> body = readBody(connection, length);
  if (!body || !openBodyInPlace(cipher, challenge, frameDirection::request, *body)) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
  if (length > maxNonAudioFrameLength && !platform::messageFieldIs(text, "op", audioOp)) return std::nullopt;
  openedRequest opened;
  opened.length = length;
  if (!platform::decodeMessage(text, opened.request)) return std::nullopt;
  return opened;
}

void writeReply(platform::tcpStream& connection, const platform::aesGcm& cipher, const challengeBytes& challenge,
                const protocol::message& reply) {
  std::string text;
  if (!platform::encodeMessage(reply, text)) return;
  std::optional<std::vector<std::uint8_t>> frame = sealFrame(cipher, challenge, frameDirection::reply, text);
  // The length field and the body go out in one write: the same bytes on the wire as two, and
  // a failed write of either part ends the exchange just the same.
  if (frame) connection.writeAll(frame->data(), frame->size());
}

void respond(platform::tcpStream& connection, const keyBytes& key,
             const std::function<protocol::message(const protocol::message&)>& handler, const channelLimits& limits) {
  connection.setDeadline(steadyClock::now() + limits.requestDeadline);
  std::unique_ptr<platform::aesGcm> cipher = platform::aesGcm::create(key);
  if (!cipher) return;
  challengeBytes challenge;
  platform::secureRandom(challenge.data(), challenge.size());
  if (!connection.writeAll(challenge.data(), challenge.size())) return;
  std::optional<openedRequest> opened = readRequest(connection, *cipher, challenge);
  if (!opened) return;
  if (protocol::field(opened->request, "op") == audioOp) {
    connection.setDeadline(steadyClock::now() + limits.audioDeadline);
  } else if (opened->length > maxNonAudioFrameLength) {
    return;
  }
  writeReply(connection, *cipher, challenge, handler(opened->request));
}

// The connection threads of one `serve`: slots taken without waiting, threads joined once they
// have finished, and all of them joined before `serve` returns.
class connectionTasks {
public:
  // `finished` never holds more than one entry per slot, so a finishing thread never allocates.
  connectionTasks(int slots, const platform::threadStarter& startTaskThread)
      : slots(slots), startTaskThread(startTaskThread) {
    finished.reserve(static_cast<std::size_t>(slots));
  }

  bool tryTakeSlot() {
    int now = busy.load();
    while (now < slots) {
      if (busy.compare_exchange_weak(now, now + 1)) return true;
    }
    return false;
  }

  // Runs `task` on a new thread, then gives the slot back. False (slot given back) when no
  // thread could be started.
  bool start(std::function<void()> task) {
    joinFinished();
    bool added = false, started = false;
    std::lock_guard<std::mutex> lock(mutex);
    try {
      running.emplace_back();
      added = true;
      started = startTaskThread(running.back(), [this, task = std::move(task)] {
        task();
        finish();
      });
    } catch (const std::exception&) {  // no memory for the entry or the task's function
    }
    if (started) return true;
    if (added) running.pop_back();
    giveBack();
    return false;
  }

  void giveBack() { busy.fetch_sub(1); }

  void joinAll() {
    std::unique_lock<std::mutex> lock(mutex);
    allDone.wait(lock, [this] { return busy.load() == 0; });
    std::list<std::thread> threads = std::move(running);
    finished.clear();
    lock.unlock();
    for (std::thread& t : threads) t.join();
  }

private:
  void finish() {
    std::lock_guard<std::mutex> lock(mutex);
    finished.push_back(std::this_thread::get_id());
    busy.fetch_sub(1);
    allDone.notify_all();
  }

  void joinFinished() {
    std::list<std::thread> done;
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (std::thread::id id : finished) {
        auto it = std::find_if(running.begin(), running.end(), [id](const std::thread& t) { return t.get_id() == id; });
        if (it != running.end()) done.splice(done.end(), running, it);
      }
      finished.clear();
    }
    for (std::thread& t : done) t.join();
  }

  const int slots;
  const platform::threadStarter& startTaskThread;
  std::atomic<int> busy{0};
  std::mutex mutex;
  std::condition_variable allDone;
  std::list<std::thread> running;        // guarded by `mutex`
  std::vector<std::thread::id> finished;  // guarded by `mutex`: threads whose task has returned
};

}  // namespace

bool admitPeer(const platform::ipv4Address& peer) { return isPrivateIpv4(peer.bytes) || isLoopbackIpv4(peer.bytes); }

void exchange(platform::tcpStream& connection, const keyBytes& key,
              const std::function<protocol::message(const protocol::message&)>& handler, const channelLimits& limits) {
  try {
    respond(connection, key, handler, limits);
  } catch (const std::bad_alloc&) {
    // No memory for this request (a 32-bit process, up to 16 large frames at once): it is this
    // connection's failure, not the receiver's.
  }
  connection.close();
}

namespace {

// One admitted connection on its own task: its key, then the exchange. No memory for the key's
// copy costs this connection only.
void serveConnection(platform::tcpStream& connection, const keySourceFunction& keySource, const requestHandler& handler,
                     const channelLimits& limits) {
  keyBytes key;
  try {
    key = keySource();
  } catch (const std::bad_alloc&) {
    connection.close();
    return;
  }
  exchange(connection, key, [&](const protocol::message& request) { return handler(key, request); }, limits);
}

// Runs one admitted connection, holding a slot, on a task of its own; when none can be started
// (no thread, no memory) the connection is closed and the slot given back.
void startTask(connectionTasks& tasks, std::unique_ptr<platform::tcpStream> accepted,
               const keySourceFunction& keySource, const requestHandler& handler, const channelLimits& limits) {
  std::shared_ptr<platform::tcpStream> connection;
  bool started = false;
  try {
    connection = std::move(accepted);  // on failure `accepted` still holds it
    started = tasks.start([&keySource, &handler, &limits, connection] {
      serveConnection(*connection, keySource, handler, limits);
    });
  } catch (const std::exception&) {  // no memory for the task itself: `start` never ran
    tasks.giveBack();
  }
  if (started) return;
  if (connection) connection->close();
  if (accepted) accepted->close();
}

}  // namespace

void serve(platform::tcpListener& listener, const keySourceFunction& keySource, const requestHandler& handler,
           const channelLimits& limits, const platform::threadStarter& startTaskThread) {
  connectionTasks tasks(limits.slots, startTaskThread);
  while (std::unique_ptr<platform::tcpStream> accepted = listener.accept()) {
    if (!admitPeer(accepted->remoteAddress()) || !tasks.tryTakeSlot()) {
      accepted->close();
      continue;
    }
    startTask(tasks, std::move(accepted), keySource, handler, limits);
  }
  tasks.joinAll();
}

}  // namespace receiving
