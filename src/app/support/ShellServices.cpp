#include "app/support/ShellServices.h"

// Each step holds its do-nothing default until the start installs the real
// ones (InstallShellServices).
ShellServicesRecord ShellServices;
