// What the benchmarks that use the data broker share: every box the broker raises counted
// (none is expected), and a broker on a database brought to the current schema.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "broker/Broker.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "common/Variant.h"

namespace bench {

/// The boxes the broker raised so far.
inline int& BoxCount() {
  static int count = 0;
  return count;
}

/// Writes every box the broker raises to standard error and counts it.
inline void CountBoxes() {
  tw::SetMessageBoxHandler([](const std::string& prompt, int32_t style, const std::string& title) {
    ++BoxCount();
    std::fprintf(stderr, "box [%s]: %s\n", title.c_str(), prompt.c_str());
    return tw::DefaultButton(style);
  });
}

/// A broker on `connection`, its database brought to the current schema.
inline std::shared_ptr<tw::Broker> OpenUpgradedBroker(const std::string& connection) {
  auto broker = tw::Broker::Create();
  tw::Variant opened = broker->Request(tw::bkrDB_Open, {tw::Variant(connection)});
  if (opened.TypeName() != "Connection") throw std::runtime_error("bkrDB_Open failed on " + connection);
  broker->Request(tw::bkrDB_Upgrade, {tw::Variant(int16_t{1}), tw::Variant(int16_t{2}), tw::Variant(int16_t{21})});
  if (BoxCount()) throw std::runtime_error("bkrDB_Upgrade failed");
  return broker;
}

}  // namespace bench
