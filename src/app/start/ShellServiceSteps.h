#pragma once
// The real steps of ShellServices (app/support/ShellServices.h): the start
// lies above the preference file, the batch, the plotting programs and the
// time-to-equilibrium tool that they reach.

// Puts the program's steps into ShellServices. The program's main calls it
// before the window is made; tests that want the real steps call it too.
void InstallShellServices();
