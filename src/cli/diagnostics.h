// What the program says on standard error, in one format: lines that begin
// "nameswap: ", every name in them quoted by the one rule (cli/quoting.h),
// in the manner of coreutils' diagnostics.
//
// A line is made in a fixed buffer and written when it ends: nothing here
// allocates, so a line can still be said when no memory can be had. A line
// longer than the buffer (names that failed the length check) goes out in
// more than one write.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "runctl/file_rename.h"
#include "swap/run_swap.h"

namespace nameswap {

class Diagnostics {
 public:
  // Lines go to `fd`; names are quoted for a UTF-8 locale when `utf8`.
  Diagnostics(int fd, bool utf8) : fd_(fd), utf8_(utf8) {}
  // The same, but each write that `fd` does not take within `ms`
  // milliseconds is dropped: for a run that a signal is about to end.
  Diagnostics within(int ms) const {
    Diagnostics bounded = *this;
    bounded.boundMs_ = ms;
    return bounded;
  }

  class Line {
   public:
    explicit Line(const Diagnostics& to);
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    // The program's own words, as they stand.
    Line& words(std::string_view text);
    // A name or argument the program did not make, quoted.
    Line& name(std::string_view text);
    // A number in decimal.
    Line& number(long value);
    // Ends the line and writes it. Returns 0, or the errno of the write.
    int end();

   private:
    void put(std::string_view bytes);
    void send();

    const Diagnostics& to_;
    char buffer_[2048];
    std::size_t used_ = 0;
    int error_ = 0;
  };

  // A line beginning "nameswap: ".
  Line line() const { return Line(*this); }

 private:
  int fd_;
  bool utf8_;
  int boundMs_ = -1;  // -1: every write waits as long as it takes
};

// Writes all of `text` to `fd` (an answer on standard output, the usage
// line). Returns 0, or the errno of the write.
int writeText(int fd, std::string_view text);

// What a run without a screen says while it waits a while for the folder's
// turn: progress, not a failure.
void sayWaitingForTurn(const Diagnostics& say);

// Whether the run went wrong: sayWhatWentWrong has something to say.
bool wentWrong(const SwapAccount& account);

// What a run says when something went wrong, in this
// order: the folder's turn not had (and then nothing else, as nothing was
// renamed), or that the folder could not be locked; the rename that failed
// first and why; what the undo did ("'FIRST' has its own name again"), or
// why it was not made or failed; then each file that is not under its own
// name ("'SECOND' is left as 'TEMP2.TMP'"), and each name left as a second
// name of a file. Nothing for a run that went as it should.
void sayWhatWentWrong(const Diagnostics& say, const SwapAccount& account,
                      std::span<const RenameFailure> failures);

// A fault of the program itself ("internal error: " and `what`), then,
// where `account` shows renames begun, where each file is now.
void sayInternalError(const Diagnostics& say, std::string_view what,
                      const SwapAccount* account = nullptr);

}  // namespace nameswap
