/*
 * Picks the locale name that takes precedence among three and searches it for either spelling of
 * UTF-8, ignoring case.
 */
#include "terminal/locale.h"

#include <cctype>
#include <initializer_list>
#include <string>

namespace nameswap {

bool localeIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* value = nullptr;
  for (const char* candidate : {lcAll, lcCtype, lang}) {
    if (candidate != nullptr && *candidate != '\0') {
      value = candidate;
      break;
    }
  }
  if (value == nullptr) return false;
  std::string name(value);
  // The cast keeps bytes above 127 from reaching tolower as negative values, which would be
  // undefined.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

}  // namespace nameswap
