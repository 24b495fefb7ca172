# The release date of cmake/release_date.cmake, for the man page and the
# package: from the newest changelog entry, whatever the builder's time
# zone; SOURCE_DATE_EPOCH's day when that is set. Checked against date(1).
# Usage: cmake -DPROJECT_SOURCE_DIR=SOURCE -DPAGE=BUILT_MAN_PAGE
#              -DPAGE_DATE=THE_BUILDS_DATE -P release_date_test.cmake
function(expect what actual wanted)
  if(NOT actual STREQUAL wanted)
    message(FATAL_ERROR "release date: ${what}: ${actual}, not ${wanted}")
  endif()
endfunction()

unset(ENV{SOURCE_DATE_EPOCH})
set(ENV{TZ} Pacific/Kiritimati)
include(${PROJECT_SOURCE_DIR}/cmake/release_date.cmake)
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/changelog trailers REGEX "^ -- ")
list(GET trailers 0 newest)
string(REGEX REPLACE "^.*>  " "" stamp "${newest}")
execute_process(COMMAND env LC_ALL=C TZ=UTC date -d "${stamp}" +%s OUTPUT_VARIABLE epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE)
expect("the epoch of \"${stamp}\"" "${NAMESWAP_RELEASE_EPOCH}" "${epoch}")
# The day as the entry writes it, at its own offset.
string(REGEX MATCH "[0-9]+ [A-Z][a-z][a-z] [0-9]+" written "${stamp}")
execute_process(COMMAND env LC_ALL=C date -d "${written}" +%Y-%m-%d OUTPUT_VARIABLE day
                OUTPUT_STRIP_TRAILING_WHITESPACE)
expect("the man page's date from the changelog" "${NAMESWAP_DATE}" "${day}")

# The page that was built carries the date its build had.
file(STRINGS ${PAGE} title REGEX "^\\.TH ")
if(NOT title MATCHES " ${PAGE_DATE} ")
  message(FATAL_ERROR "release date: the built page's title line has no ${PAGE_DATE}: ${title}")
endif()

set(ENV{SOURCE_DATE_EPOCH} 1700000000)  # 2023-11-14 22:13:20 UTC; the 15th in Kiritimati
include(${PROJECT_SOURCE_DIR}/cmake/release_date.cmake)
expect("the man page's date from SOURCE_DATE_EPOCH" "${NAMESWAP_DATE}" "2023-11-14")

# Scratch changelogs of two entries, the newest first: its offset's sign,
# a day of one digit, February, the end of a leap year, a day across
# midnight from UTC, and a month of one digit (September: "09"). Each: the newest trailer's date, then the epoch and the
# man page's day it must give.
unset(ENV{SOURCE_DATE_EPOCH})
set(cases
    "Tue, 1 Feb 2028 20:00:00 -0500|1833066000|2028-02-01"
    "Sun, 31 Dec 2028 23:30:00 +0000|1861918200|2028-12-31"
    "Thu, 29 Feb 2024 00:15:00 +0530|1709145900|2024-02-29"
    "Sat, 5 Sep 2026 10:00:00 +0000|1788602400|2026-09-05")
get_filename_component(scratch ${PAGE} DIRECTORY)
set(scratch ${scratch}/release-date-test.changelog)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 stamp)
  list(GET fields 1 wanted_epoch)
  list(GET fields 2 wanted_day)
  file(WRITE ${scratch} "nameswap (9.9.9) unstable; urgency=medium\n\n  * Newest.\n\n"
                        " -- x <x@example.com>  ${stamp}\n\n"
                        "nameswap (9.9.8) unstable; urgency=medium\n\n  * Oldest.\n\n"
                        " -- x <x@example.com>  Mon, 03 Mar 2025 10:00:00 +0000\n")
  set(NAMESWAP_CHANGELOG ${scratch})
  include(${PROJECT_SOURCE_DIR}/cmake/release_date.cmake)
  expect("the epoch of \"${stamp}\"" "${NAMESWAP_RELEASE_EPOCH}" "${wanted_epoch}")
  expect("the day of \"${stamp}\"" "${NAMESWAP_DATE}" "${wanted_day}")
endforeach()
file(REMOVE ${scratch})
