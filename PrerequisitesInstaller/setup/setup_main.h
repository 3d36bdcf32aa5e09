// The run of setup on an installed operating-system port.
#pragma once

int RunSetup();
