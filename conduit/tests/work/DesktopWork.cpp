// The desktop program's database layer at work on the embedded database, for the conduit's
// tests of HotSyncs beside it:
//   desktop-work DATABASE-FILE long-statement   begins a writing transaction, prints "began"
//       once it holds the write lock, then runs one statement that writes nothing for as long
//       as the test lets it (the test ends it with a signal, which undoes its transaction);
//   desktop-work DATABASE-FILE save             prints "saving", then saves a row of table
//       Saves holding the number of citations it finds stored, waiting for the write lock as
//       a clerk's save does, and prints "saved".
#include <cstdio>
#include <exception>
#include <string>

#include "platform/ado/Connection.h"

int main(int argc, char** argv) {
  const std::string work = argc == 3 ? argv[2] : "";
  if (work != "long-statement" && work != "save") {
    std::fprintf(stderr, "usage: desktop-work DATABASE-FILE long-statement|save\n");
    return 2;
  }
  try {
    auto connection = ado::Connection::Create();
    connection->Open(std::string("Data Source=") + argv[1]);
    if (work == "save") {
      std::printf("saving\n");
      std::fflush(stdout);
      connection->BeginTrans();
      connection->Execute("insert into Saves (Who) select count(*) from citation");
      connection->CommitTrans();
      std::printf("saved\n");
      return 0;
    }
    connection->BeginTrans();
    std::printf("began\n");
    std::fflush(stdout);
    connection->Execute("with recursive n(x) as (select 0 union all select x + 1 from n) select count(*) from n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "desktop-work: %s\n", e.what());
  }
  return 1;
}
