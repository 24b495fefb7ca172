// Checks shared by the end-to-end tests.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "tests/e2e/pty_session.h"

namespace nameswap::e2e {

// The terminal's settings as `before`: input, output and local modes and the
// control characters.
void expectSameModes(const PtySession& session, const termios& before);

// What the shell finds after the run: its own settings, a visible cursor,
// default colours and auto-wrap. `before`: the settings before the run.
// Writes a line of text where the cursor stands, as the shell would.
void expectTerminalGivenBack(PtySession& session, const termios& before);

// The glyphs of `length` cells of `row` from column `from`.
std::string cellsText(const PtySession& session, int row, int from, int length);

// The first (second) prompt is up and waiting for keys at row 15 (17),
// column 60, the cursor shown there.
void waitForFirstPrompt(PtySession& session);
void waitForSecondPrompt(PtySession& session);

// The panel as it stands while the first prompt waits: black on light grey,
// but for the prompt's own cells and `echoed` typed characters.
void expectPanel(const PtySession& session, int echoed = 0);

// Rows 1 and 2 hold the banner line and the abort message, the rest of the
// screen is blank in bright white on black, the cursor at row 3.
void expectAbortScreen(const PtySession& session);

// The exit statuses of a run, by the state of the files.
inline constexpr int swapped = 0;
inline constexpr int cancelled = 1;   // "Renaming Aborted by User !!!"
inline constexpr int asTheyWere = 2;  // not swapped: each file under its own name only
inline constexpr int aFileMoved = 3;  // a file under another name, or a second one
inline constexpr int usageError = 64;

inline constexpr std::string_view bannerLine = "--- nameswap: file name swap ---";

// Sanitizer builds keep the sanitizer's own handlers for the faults it
// reports (SIGSEGV, SIGBUS, SIGFPE).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool faultsAreTheSanitizers = true;
#else
inline constexpr bool faultsAreTheSanitizers = false;
#endif

}  // namespace nameswap::e2e
