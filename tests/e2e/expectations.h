// Checks shared by the end-to-end tests.
#pragma once

#include <termios.h>

#include "tests/e2e/pty_session.h"

namespace nameswap::e2e {

// What the shell finds after the run: its own settings, a visible cursor,
// default colours and auto-wrap. `before`: the settings before the run.
void expectTerminalGivenBack(PtySession& session, const termios& before);

}  // namespace nameswap::e2e
