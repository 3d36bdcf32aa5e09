// Contract cases of the xml area (simulation and Windows alike).
#include <gtest/gtest.h>

#include "contract_environment.h"
