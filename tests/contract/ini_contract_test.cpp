// Contract cases of the ini area (simulation and Windows alike).
#include <gtest/gtest.h>

#include "contract_environment.h"
