// A stand-in for the desktop program's Mark over every citation: one transaction through the
// desktop's own database layer, a row's status changed at a time. Run beside HotSyncs by
// bench/hotsyncs-beside-a-mark.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: long-mark DATABASE-FILE [MICROSECONDS-A-ROW]\n");
    return 2;
  }
  // The Mark's own work on each row besides its update (its checks, its run dialog).
  const auto work = std::chrono::microseconds(argc == 3 ? std::stol(argv[2]) : 0);
  auto connection = ado::Connection::Create();
  connection->Open(std::string("Data Source=") + argv[1]);
  const auto start = std::chrono::steady_clock::now();
  connection->BeginTrans();
  std::vector<long> ids;
  {
    auto rows = ado::Recordset::Create();
    rows->Open("select UniqueID from citation order by UniqueID", connection);
    for (; !rows->Eof(); rows->MoveNext()) ids.push_back(rows->Fields(0).Value().toLong());
    rows->Close();
  }
  std::printf("marking %zu citations\n", ids.size());
  std::fflush(stdout);
  for (long id : ids) {
    if (work.count() > 0) std::this_thread::sleep_for(work);
    connection->Execute("update citation set Status = 3 where UniqueID = " + std::to_string(id));
  }
  connection->CommitTrans();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("marked %zu citations in one transaction of %.1f s\n", ids.size(), seconds);
  return 0;
}
