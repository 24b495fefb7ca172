/*
 * Draws on a real text screen and compares the plain text read back from it, first for whole
 * screens and then for the prompt before the cursor. The cases cover blank rows, trimmed blanks
 * and bytes outside ASCII.
 */
#include "views/plain_text.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

namespace nameswap {
namespace {

struct Screen {
  Screen() { screen.initScreen({1, 1}); }
  fakes::ThrowingErrors errors;
  TextScreen screen{errors};
};

TEST(PlainText, RowsUpToTheLastWithACharacterWithoutTrailingBlanks) {
  const struct {
    const char* name;
    void (*draw)(TextScreen&);
    bool utf8;
    std::string text;
  } cases[] = {
      {"nothing written", [](TextScreen&) {}, true, ""},
      {"a cleared screen", [](TextScreen& s) { s.clearScreen(); }, true, ""},
      {"two rows",
       [](TextScreen& s) {
         s.clearScreen();
         s.printText("one  ");
         s.endLine();
         s.printText("two");
       },
       true, "one\ntwo\n"},
      {"a blank row before the last",
       [](TextScreen& s) {
         s.clearScreen();
         s.endLine();
         s.printText("Error 53  at pgm-ctr: 463 ");
       },
       true, "\nError 53  at pgm-ctr: 463\n"},
      {"row 25 and leading blanks",
       [](TextScreen& s) {
         // Rows 1 to 24 stay unwritten and give 24 bare line ends; columns 1 and 2 give the two
         // leading blanks, which are kept.
         s.locate(25, 3);
         s.printText("end");
       },
       true, std::string(24, '\n') + "  end\n"},
      {"the PC's glyphs in UTF-8, the byte 0 a blank",
       [](TextScreen& s) { s.putText(std::string("\x03\0\xb0", 3)); }, true, "♥ ░\n"},
      {"without UTF-8: question marks",
       [](TextScreen& s) { s.putText(std::string("\x03\0\xb0", 3)); }, false, "? ?\n"},
  };
  for (const auto& c : cases) {
    Screen s;
    c.draw(s.screen);
    EXPECT_EQ(screenText(s.screen, c.utf8), c.text) << c.name;
  }
}

TEST(PlainText, ThePromptBeforeTheCursorWithoutLeadingBlanks) {
  Screen s;
  s.screen.setColour(0, 7);
  // Five blanks from column 40 put the prompt at column 45. Its 14 characters and the blank in the
  // other colours leave the cursor at column 60, and that last blank belongs to the result.
  s.screen.locate(15, 40);
  s.screen.printText("     ");
  s.screen.printText("1st Filename: ");
  s.screen.setColour(15, 0);
  s.screen.putText(" ");
  EXPECT_EQ(promptText(s.screen, true), "1st Filename:  ");
  s.screen.locate(3, 1);
  EXPECT_EQ(promptText(s.screen, true), "");
}

}  // namespace
}  // namespace nameswap
