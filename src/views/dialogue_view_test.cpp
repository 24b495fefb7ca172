// The plain dialogue, step by step: what each render sends.
#include "views/dialogue_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fakes.h"

namespace nameswap {
namespace {

// A step of a run as the dialogue sees it; each step's render is checked.
enum class Step { firstPrompt, secondPrompt, typeA, lineEnds, inputEnds, resume, finish, render };

// Holds a real screen and view for one run. Both carry state from step to step, so every case
// needs a new one.
struct Dialogue {
  explicit Dialogue(bool keysEchoed) : view(screen, true, keysEchoed) { screen.initScreen({1, 1}); }

  // What the renders sent, one string a render.
  std::vector<std::string> play(const std::vector<Step>& steps) {
    std::vector<std::string> sent;
    for (const Step step : steps) {
      switch (step) {
        case Step::firstPrompt:
        case Step::secondPrompt:
          // The first prompt is 15 characters from column 45, so the cursor ends at column 60. The
          // expected strings begin with the prompt itself: the 44 columns before it are not sent.
          screen.locate(step == Step::firstPrompt ? 15 : 17, 45);
          screen.putText(step == Step::firstPrompt ? "1st Filename:  " : "2nd Filename:  ");
          view.lineBegins();
          break;
        case Step::typeA:
          // Puts the echo on the screen. The expected strings hold this "a" only where a resume
          // with the input still open sends the line again.
          screen.putText("a");
          break;
        case Step::lineEnds:
        case Step::inputEnds:
          // The view hears of the line end while the cursor still stands on that line; endLine
          // then moves it away.
          view.lineEnds(step == Step::lineEnds ? LineEnd::enter : LineEnd::endOfInput);
          screen.endLine();
          break;
        case Step::resume:
          view.resume({});
          break;
        case Step::finish:
          // The clear wipes the prompts off the screen, yet the typed-ahead case expects both from
          // its single render, so the view has to keep them from before this step.
          screen.clearScreen();
          screen.printText("Renaming Aborted by User !!!");
          screen.endLine();
          view.finish();
          break;
        case Step::render:
          // Starts from an empty string, so a render that sends nothing still counts: it is the ""
          // in the expected lists.
          sent.emplace_back();
          view.render(sent.back());
          break;
      }
    }
    return sent;
  }

  // The order of declaration matters: members are built from the top down, and each of the next
  // two takes the one before it.
  fakes::ThrowingErrors errors;
  TextScreen screen{errors};
  DialogueView view;
};

TEST(DialogueView, PromptsLineEndsAndTheClosingText) {
  using enum Step;
  const std::string first = "1st Filename:  ", second = "2nd Filename:  ";
  const std::string closing = "Renaming Aborted by User !!!\n";
  const struct {
    const char* name;
    bool keysEchoed;
    std::vector<Step> steps;
    std::vector<std::string> sent;
  } cases[] = {
      {"keys from the terminal, which echoes the line end",
       true,
       {firstPrompt, render, typeA, lineEnds, secondPrompt, render, lineEnds, finish, render},
       {first, second, closing}},
      {"keys from a pipe: the view ends each line",
       false,
       {firstPrompt, render, typeA, lineEnds, secondPrompt, render, lineEnds, finish, render},
       {first, "\n" + second, "\n" + closing}},
      {"names typed ahead: every prompt still goes out, in order",
       false,
       {firstPrompt, typeA, lineEnds, secondPrompt, typeA, lineEnds, finish, render},
       {first + "\n" + second + "\n" + closing}},
      {"the end of input at a prompt (Ctrl-D): nothing echoed it, the view ends the line",
       true,
       {firstPrompt, render, inputEnds, finish, render},
       {first, "\n" + closing}},
      {"the end of a piped input: one line end",
       false,
       {firstPrompt, render, inputEnds, finish, render},
       {first, "\n" + closing}},
      {"continued after the prompt went out: prompt and echo again, once",
       true,
       {firstPrompt, render, typeA, resume, render, resume, render},
       {first, "\n" + first + "a", "\n" + first + "a"}},
      {"continued twice before a render: once",
       true,
       {firstPrompt, render, resume, resume, render},
       {first, "\n" + first}},
      {"continued before the prompt went out (started in the background): once",
       true,
       {firstPrompt, resume, render, render},
       {first, ""}},
      {"continued with no input open: nothing",
       true,
       {firstPrompt, render, lineEnds, resume, render},
       {first, ""}},
  };
  for (const auto& c : cases) {
    Dialogue run(c.keysEchoed);
    // Comparing whole vectors checks the number of renders along with their text.
    EXPECT_EQ(run.play(c.steps), c.sent) << c.name;
  }
}

}  // namespace
}  // namespace nameswap
