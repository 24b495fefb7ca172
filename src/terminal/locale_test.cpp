/*
 * Runs localeIsUtf8 over a table of variable triples, covering both spellings, the precedence and
 * the case with nothing set.
 */
#include "terminal/locale.h"

#include <gtest/gtest.h>

namespace nameswap {
namespace {

TEST(Locale, UsesUtf8AsTheFirstVariableSetNamesIt) {
  struct Case {
    const char *all, *ctype, *lang;
    bool utf8;
  };
  // Rows that expect false although LANG names UTF-8 pin the precedence: "C" in LC_ALL decides
  // before "en_US.UTF-8" is looked at.
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true}, {nullptr, nullptr, "C.utf8", true},
      {nullptr, nullptr, "C", false},          {"C", nullptr, "en_US.UTF-8", false},
      {"", "de_DE.UTF-8", "C", true},          {nullptr, "POSIX", "C.UTF-8", false},
      {nullptr, nullptr, nullptr, false},      {nullptr, nullptr, "en_GB.ISO-8859-1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(localeIsUtf8(c.all, c.ctype, c.lang), c.utf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace nameswap
