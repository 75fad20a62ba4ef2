// Another workstation in a test: a thread made for it, in a mount namespace it takes for
// itself, with a connection of its own to the test's database, so that what it sees on disk
// (its own disk behind a path, a share reached by another path) is its own.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "broker/Broker.h"
#include "broker/LibraryState.h"
#include "common/Requests.h"
#include "common/Variant.h"

namespace tw::test {

/// One workstation. Its thread takes a mount namespace of its own (its mounts private), runs
/// `prepare` there (the mounts that make its view; it answers why it cannot, or nothing),
/// opens its own connection to the database of `connection`, then runs each step that Run
/// hands it, one at a time, until the object goes. It enters no other namespace, and no other
/// thread enters its own: only it (and threads it starts) sees what it mounts. Where a
/// namespace or a mount is not permitted here, `refused` says why and Run runs nothing.
class Desk {
 public:
  Desk(std::string connection, std::function<std::string()> prepare) {
    std::promise<std::string> ready;
    std::future<std::string> told = ready.get_future();
    thread_ = std::thread([this, connection = std::move(connection), prepare = std::move(prepare), &ready] {
      std::string why;
      if (::unshare(CLONE_NEWNS) != 0) {
        why = std::string("unshare: ") + std::strerror(errno);
      } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("private mounts: ") + std::strerror(errno);
      } else {
        why = prepare();
      }
      std::shared_ptr<Broker> broker;
      if (why.empty()) {
        broker = Broker::Create();
        if (broker->Request(bkrDB_Open, {Variant(connection)}).TypeName() != "Connection")
          why = "the workstation's broker did not open the database";
      }
      ready.set_value(why);
      if (why.empty()) Serve();
      broker.reset();
      LibraryState::Release();
    });
    refused = told.get();
    if (!refused.empty()) thread_.join();
  }
  ~Desk() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  /// Runs `step` on the workstation's thread while the caller waits, and answers what it
  /// answered ("raised: " and what it says, for an exception; empty where `refused`).
  std::string Run(std::function<std::string()> step) {
    if (!refused.empty()) return {};
    std::unique_lock lock(mutex_);
    step_ = std::move(step);
    answer_.reset();
    changed_.notify_all();
    changed_.wait(lock, [&] { return answer_.has_value(); });
    return *std::exchange(answer_, std::nullopt);
  }

  /// Why the workstation could not be made; empty when it runs.
  std::string refused;

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || step_; });
      if (!step_) return;
      std::function<std::string()> step = std::exchange(step_, nullptr);
      lock.unlock();
      std::string said;
      try {
        said = step();
      } catch (const std::exception& e) {
        said = std::string("raised: ") + e.what();
      }
      lock.lock();
      answer_ = std::move(said);
      changed_.notify_all();
    }
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<std::string()> step_;
  std::optional<std::string> answer_;
  bool stopping_ = false;
};

}  // namespace tw::test
