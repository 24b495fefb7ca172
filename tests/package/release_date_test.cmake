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
