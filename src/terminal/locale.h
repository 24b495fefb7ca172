// The locale the environment names, read without loading any locale data.
#pragma once

namespace nameswap {

// Whether the locale named by the environment (the first set of LC_ALL,
// LC_CTYPE, LANG, each possibly null) uses UTF-8. Reads the names only: loading
// locale data would cost more than a whole run.
bool localeIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

}  // namespace nameswap
