// A clerk saving beside HotSyncs: a row saved every 50 ms through the desktop program's own
// database layer (its wait for another program's write lock included) until its input ends;
// then prints how many saves it made and how long the longest took. Run beside a HotSync by
// bench/hotsync-lock-hold.
//   clerk-saves DATABASE-FILE
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/ado/Connection.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: clerk-saves DATABASE-FILE\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  try {
    auto connection = ado::Connection::Create();
    connection->Open(std::string("Data Source=") + argv[1]);
    connection->Execute("create table if not exists Saves (Who text)");
    int saves = 0;
    double longest = 0;
    // Until the input ends, waiting 50 ms for it between two saves.
    for (pollfd input{0, POLLIN, 0}; ::poll(&input, 1, 50) == 0;) {
      const auto start = Clock::now();
      connection->BeginTrans();
      connection->Execute("insert into Saves (Who) values ('clerk')");
      connection->CommitTrans();
      longest = std::max(longest, std::chrono::duration<double>(Clock::now() - start).count());
      ++saves;
    }
    std::printf("%d saves beside it, the longest %.0f ms\n", saves, longest * 1000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "clerk-saves: %s\n", e.what());
    return 1;
  }
  return 0;
}
