#include "app/support/ShellServices.h"

// Each step holds its default (ShellServices.h) until the start installs the
// real ones (InstallShellServices).
ShellServicesRecord ShellServices;
