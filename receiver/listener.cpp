#include "receiver/listener.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "receiver/ipv4.h"

namespace receiving {

namespace {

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
  std::list<std::thread> running;         // guarded by `mutex`
  std::vector<std::thread::id> finished;  // guarded by `mutex`: threads whose task has returned
};

}  // namespace

bool admitPeer(const platform::ipv4Address& peer) { return isPrivateIpv4(peer.bytes) || isLoopbackIpv4(peer.bytes); }

namespace {

// One admitted connection on its own task: its key, then the exchange. No memory for the key's
// copy costs this connection only.
void serveConnection(platform::tcpStream& connection, const keySourceFunction& keySource, const requestHandler& handler,
                     const protocol::channelLimits& limits) {
  protocol::keyBytes key;
  try {
    key = keySource();
  } catch (const std::bad_alloc&) {
    connection.close();
    return;
  }
  protocol::exchange(
      connection, key, [&](const protocol::message& request) { return handler(key, request); }, limits);
}

// Runs one admitted connection, holding a slot, on a task of its own; when none can be started
// (no thread, no memory) the connection is closed and the slot given back.
void startTask(connectionTasks& tasks, std::unique_ptr<platform::tcpStream> accepted,
               const keySourceFunction& keySource, const requestHandler& handler,
               const protocol::channelLimits& limits) {
  std::shared_ptr<platform::tcpStream> connection;
  bool started = false;
  try {
    connection = std::move(accepted);  // on failure `accepted` still holds it
    started = tasks.start(
        [&keySource, &handler, &limits, connection] { serveConnection(*connection, keySource, handler, limits); });
  } catch (const std::exception&) {  // no memory for the task itself: `start` never ran
    tasks.giveBack();
  }
  if (started) return;
  if (connection) connection->close();
  if (accepted) accepted->close();
}

}  // namespace

void serve(platform::tcpListener& listener, const keySourceFunction& keySource, const requestHandler& handler,
           const protocol::channelLimits& limits, const platform::threadStarter& startTaskThread) {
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
