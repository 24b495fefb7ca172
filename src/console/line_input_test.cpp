/*
 * Drives LineInput with scripted keys against a real TextScreen and checks the bytes kept, the
 * cells echoed and where the cursor stands. Key lists are built from typed, character and the +
 * below, and Editor joins them to a screen. A test then either runs inputLine over the whole
 * script, or calls begin and feed itself when it has to look at the screen between keys. The item
 * tests read the finished line back through calls that share one scan position, so their order
 * matters.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fakes.h"

namespace nameswap {
namespace {

// `up` has code 0 like `left` but another scan code, so it is appended as the byte 0 instead of
// erasing.
constexpr Key enter{13, 0}, backspace{8, 0}, esc{27, 0}, left{0, leftArrowScan}, up{0, 0x48};

// Makes one key per byte, with size 0. A UTF-8 character passed here would count as several keys;
// character() makes it one.
std::vector<Key> typed(std::string_view text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back({static_cast<std::uint8_t>(c), 0});
  return keys;
}

// A character of several bytes as the decoder gives it: `code` for its cell.
Key character(std::string_view bytes, std::uint8_t code) {
  // `bytes` may be at most 4 long, the room in Key::bytes, since the loop indexes without a check.
  // The nonzero size is what marks the key as a character of several bytes.
  Key key{code, 0, static_cast<std::uint8_t>(bytes.size())};
  for (std::size_t i = 0; i < bytes.size(); ++i) key.bytes[i] = static_cast<std::uint8_t>(bytes[i]);
  return key;
}
// euro and grinning share the cell code 0xFE, so only the line's bytes tell them apart. leftwards
// shows 27, the code of esc, yet its size of 3 makes it text to append.
const Key eAcute = character("\xc3\xa9", 0x82), euro = character("\xe2\x82\xac", 0xFE),
          grinning = character("\xf0\x9f\x98\x80", 0xFE),
          // A character whose cell code is Enter's: a character all the same.
    leftwards = character("\xe2\x86\x90", 27);

// `a` is taken by value and extended, so a chain of + keeps the keys in typing order without
// changing a named operand.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A screen in bright white on black, the cursor where the input starts.
struct Editor {
  // initScreen resets the attribute to 07h, so the colour must be set after it. From the default
  // 15,59 a one-blank prompt puts the first typed character in column 60, with 21 cells left on
  // the row.
  explicit Editor(std::vector<Key> keys, CursorPos at = {15, 59}) : keyboard(std::move(keys)) {
    screen.initScreen(at);
    screen.setColour(15, 0);
  }
  // from + length - 1 must not pass 80, or cells of the next row are read.
  std::string row(int r, int from, int length) const {
    std::string text;
    for (int c = from; c < from + length; ++c) text += static_cast<char>(screen.cell(r, c).ch);
    return text;
  }
  // The order of these members matters: screen refers to errors, and input refers to the three
  // above it, so each is constructed before its user.
  fakes::ThrowingErrors errors;
  TextScreen screen{errors};
  fakes::ScriptedKeys keyboard;
  LineInput input{screen, keyboard, errors};
};

std::string itemOf(std::string_view line) {
  Editor e(typed(line) + std::vector{enter});
  e.input.inputLine("", 0x40);
  return e.input.nextStringItem();
}

TEST(NextStringItem, FollowsTheItemRules) {
  // A quote opens a quoted item only as the first character after the blanks, so in"side" keeps
  // its quotes. The line with a NUL needs explicit lengths, because a plain literal would end at
  // that byte.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t  \t", ""},
      {"  name  ", "name  "},  // leading blanks skipped, trailing kept
      {"first,second", "first"},
      {",name", ""},
      {"two words", "two words"},
      {"\"\"", ""},
      {"\"a,b\"", "a,b"},
      {"\"open to the end ", "open to the end "},
      {"\"", ""},
      {"\"quoted\" and more", "quoted"},
      {"in\"side\"", "in\"side\""},
      {"  \"x\"", "x"},
      {std::string_view("\0a", 2), std::string_view("\0a", 2)},
  };
  for (const auto& [line, item] : cases) EXPECT_EQ(itemOf(line), item) << "line: " << line;
}

TEST(NextStringItem, LeavesTheRestForTheNextReader) {
  // The comma after "a " is consumed; "b,c" ends at its closing quote and the blanks after it are
  // skipped, so d starts an item with no comma before it. The blank between two commas gives "",
  // and reading past e goes on giving "".
  Editor e(typed("a , \"b,c\"  d, ,e") + std::vector{enter});
  e.input.inputLine("", 0x40);
  const std::vector<std::string> expected = {"a ", "b,c", "d", "", "e", "", ""};
  for (const auto& item : expected) EXPECT_EQ(e.input.nextStringItem(), item);
}

TEST(NextNumberItem, ReadsItsOwnSyntaxAndGivesZeroForTheMalformed) {
  // A malformed item costs its whole text: 12abc gives 0, not 12, and the next read starts at 6.
  // An exponent without digits spoils the number too, so 7e gives 0.
  const std::pair<std::string_view, std::vector<double>> cases[] = {
      {"12", {12}},
      {" -3.5 , 7", {-3.5, 7}},
      {"1E3,2.5D-1,.5,+4.", {1000, 0.25, 0.5, 4}},
      {"abc,5", {0, 5}},
      {"12abc,6", {0, 6}},
      {"+,-", {0, 0}},
      {"", {0, 0}},
      {"7e", {0}},
  };
  for (const auto& [line, numbers] : cases) {
    Editor e(typed(line) + std::vector{enter});
    e.input.inputLine("", 0x40);
    for (double number : numbers) EXPECT_DOUBLE_EQ(e.input.nextNumberItem(), number) << line;
  }
}

struct EditCase {
  const char* name;
  std::vector<Key> keys;  // Enter is added
  std::string line;
  CursorPos cursorBeforeEnter;
  std::string row15From59;  // 10 cells from column 59
};

TEST(LineInputKeys, EditAndEchoAsTheKeyTableSays) {
  // The blank put first takes column 59, so abc fills 60-62 and leaves the cursor at 63. In the
  // ctrl-j case the echo moves to row 16 after a, and b leaves the cursor at column 2.
  const EditCase cases[] = {
      {"typing", typed("abc"), "abc", {15, 63}, " abc      "},
      {"backspace", typed("abc") + std::vector{backspace}, "ab", {15, 62}, " ab       "},
      {"left arrow is backspace", typed("abc") + std::vector{left}, "ab", {15, 62}, " ab       "},
      {"esc erases the line", typed("abc") + std::vector{esc}, "", {15, 60}, "          "},
      {"typing goes on after esc",
       typed("abc") + std::vector{esc} + typed("x"),
       "x",
       {15, 61},
       " x        "},
      {"backspace on an empty line", std::vector{backspace, left, esc}, "", {15, 60}, "          "},
      {"extended keys are the byte 0",
       std::vector{up},
       std::string(1, '\0'),
       {15, 61},
       std::string(" ") + '\0' + "        "},
      {"ctrl-c is a character", typed("\x03"), "\x03", {15, 61}, " \x03        "},
      {"ctrl-j is a character", typed("a\nb"), "a\nb", {16, 2}, " a        "},
      {"a character of several bytes: all of them, one cell",
       typed("caf") + std::vector{eAcute},
       "caf\xc3\xa9",
       {15, 64},
       " caf\x82     "},
      {"backspace takes a character whole",
       typed("a") + std::vector{euro, grinning, backspace},
       "a\xe2\x82\xac",
       {15, 62},
       " a\xfe       "},
      {"esc takes them one cell each",
       std::vector{eAcute, euro, grinning, esc} + typed("x"),
       "x",
       {15, 61},
       " x        "},
      {"a character whose cell is Enter's code is a character",
       std::vector{leftwards},
       "\xe2\x86\x90",
       {15, 61},
       " \x1b        "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(c.keys);
    // This blank plays the prompt. Keys are fed by hand because the cursor has to be checked
    // before Enter, which inputLine would follow with a new line.
    e.screen.putText(" ");
    e.input.begin();
    for (const Key& key : c.keys) ASSERT_FALSE(e.input.feed(key));
    EXPECT_EQ(e.screen.cursor(), c.cursorBeforeEnter);
    // The line and the row are compared after Enter, so a byte 13 stored in the text would show
    // up.
    EXPECT_TRUE(e.input.feed(enter));
    EXPECT_EQ(e.input.buffer().text, c.line);
    EXPECT_EQ(e.row(15, 59, 10), c.row15From59);
  }
}

TEST(LineInputKeys, DropsThe256thCharacterSilently) {
  // The 256th k is dropped, so the backspace takes the 255th and leaves 254, and z fits again.
  Editor e(typed(std::string(256, 'k')) + std::vector{backspace} + typed("z") + std::vector{enter});
  e.input.inputLine("", 0x40);
  EXPECT_EQ(e.input.buffer().text, std::string(254, 'k') + "z");
  EXPECT_EQ(e.screen.takeChanges().bells, 0);
}

// 253 bytes: a 3-byte character would pass 255 and is dropped whole, a
// 2-byte one fits.
TEST(LineInputKeys, ACharacterThatWouldPassTheLineIsDroppedWhole) {
  // 253 + 3 = 256 is too long, 253 + 2 = 255 fits. The two erases then take eAcute and one k,
  // leaving 252; any stray byte of euro would change that count.
  Editor e(typed(std::string(253, 'k')) + std::vector{euro, eAcute, backspace, backspace, enter});
  e.input.inputLine("", 0x40);
  EXPECT_EQ(e.input.buffer().text, std::string(252, 'k'));
}

TEST(LineInputKeys, CtrlLClearsTheScreenAndStaysInTheLine) {
  // The literal is split because \x0cc would be read as one hexadecimal escape.
  Editor e(typed("ab\x0c"
                 "c") +
           std::vector{enter});
  e.input.inputLine(" ", 0x40);
  EXPECT_EQ(e.input.buffer().text,
            "ab\x0c"
            "c");
  EXPECT_EQ(e.row(1, 1, 3), "c  ");
  EXPECT_EQ(e.row(15, 59, 3), "   ");
}

TEST(LineInputWrap, EchoAndEraseAcrossTheRowEnd) {
  // 21 characters fill columns 60-80 of row 15; the 22nd goes to row 16.
  Editor e(typed(std::string(22, 'w')) + std::vector{backspace, backspace} + std::vector{enter});
  e.input.inputLine(" ", 0x40);
  // The first erase blanks 16,1 and the second crosses back to 15,80.
  EXPECT_EQ(e.row(15, 78, 3), "ww ");  // the 21st cell, column 80, erased
  EXPECT_EQ(e.row(16, 1, 2), "  ");
  EXPECT_EQ(e.screen.cursor(), (CursorPos{16, 1})) << "the end of line from 15,80";
}

TEST(LineInputWrap, AnEchoFillingColumn80LeavesAnEmptyRowAfterEnter) {
  Editor e(typed(std::string(21, 'f')) + std::vector{enter});
  e.input.inputLine(" ", 0x40);
  // The 21st character already moved the cursor to 16,1, so ending the line moves it one row
  // further.
  EXPECT_EQ(e.screen.cursor(), (CursorPos{17, 1}));
}

TEST(LineInputWrap, AnEraseAfterRow24sPendingScrollBlanksTheCellInItsNewPlace) {
  Editor e(typed(std::string(21, 'g')) + std::vector{backspace, enter}, {24, 60});
  e.input.begin();
  // Columns 60-80 of row 24 are filled exactly, so the scroll waits. Once it runs, the last g
  // stands at 23,80, and that is the cell to blank, not 24,80.
  for (char c : std::string(21, 'g')) e.input.feed({static_cast<std::uint8_t>(c), 0});
  EXPECT_TRUE(e.screen.wrapPending());
  e.input.feed(backspace);
  EXPECT_EQ(e.screen.cursor(), (CursorPos{23, 80}));
  EXPECT_EQ(e.row(23, 79, 2), "g ");
}

TEST(LineInputOptions, PromptQuestionMarkAndEndOfLine) {
  struct Case {
    std::uint8_t options;
    std::string shown;
    CursorPos after;
  };
  // "Name? ab" is 8 cells from column 1, so staying on the line leaves the cursor at column 9;
  // without "? " it is 6 cells and column 7.
  const Case cases[] = {
      {0x00, "Name? ab", {11, 1}},
      {0x80, "Name? ab", {10, 9}},
      {0x40, "Nameab  ", {11, 1}},
      {0xC0, "Nameab  ", {10, 7}},
  };
  for (const auto& c : cases) {
    Editor e(typed("ab") + std::vector{enter}, {10, 1});
    e.input.inputLine("Name", c.options);
    EXPECT_EQ(e.row(10, 1, 8), c.shown) << int(c.options);
    EXPECT_EQ(e.screen.cursor(), c.after) << int(c.options);
  }
}

TEST(LineInputCursor, ShownWhileReadingThenAsItWas) {
  for (bool visibleBefore : {false, true}) {
    // Samples the cursor's visibility at the moment a key is asked for, which cannot be seen from
    // outside inputLine. `screen` must be set before the first read.
    struct Watch final : Keyboard {
      TextScreen* screen = nullptr;
      bool sawVisible = false;
      std::optional<Key> readKey() override {
        sawVisible = screen->cursorVisible();
        return enter;
      }
    } keyboard;
    fakes::ThrowingErrors errors;
    TextScreen screen(errors);
    keyboard.screen = &screen;
    screen.initScreen({1, 1});
    // Must follow initScreen, which hides the cursor.
    screen.setCursorVisible(visibleBefore);
    LineInput input(screen, keyboard, errors);
    input.inputLine(" ", 0x40);
    EXPECT_TRUE(keyboard.sawVisible);
    EXPECT_EQ(screen.cursorVisible(), visibleBefore);
  }
}

TEST(LineInputEnd, AnInputThatEndsWithoutEnterGivesAnEmptyLine) {
  // No Enter in the script: the keys run out in mid-line. The typed text is discarded, but the
  // output line is still ended and the cursor hidden again.
  Editor e(typed("partial"));
  e.input.inputLine(" ", 0x40);
  EXPECT_EQ(e.input.buffer().text, "");
  EXPECT_EQ(e.input.nextStringItem(), "");
  EXPECT_EQ(e.screen.cursor(), (CursorPos{16, 1}));
  EXPECT_FALSE(e.screen.cursorVisible());
}

}  // namespace
}  // namespace nameswap
