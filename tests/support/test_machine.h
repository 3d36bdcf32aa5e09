// A simulated machine for one test, installed as the operating-system port for the
// test's lifetime, serving setup's string table.
#pragma once

#include "os/platform.h"
#include "os/sim/machine.h"
#include "string_table_data.h"

class TestMachine : public os::sim::Machine {
 public:
  TestMachine() : guard_(*this) { WithStringTable(SetupStringTable()); }

 private:
  os::ScopedPlatform guard_;
};
