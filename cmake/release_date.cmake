# The date of the release: that of the newest entry of doc/changelog, the
# one the package ships, read from its trailer line
# (" -- NAME <ADDRESS>  Thu, 24 Dec 2026 12:00:00 +0000").
#   NAMESWAP_RELEASE_EPOCH  that moment in seconds since 1970 (UTC): the time
#                           of every file in the package when the caller sets
#                           no SOURCE_DATE_EPOCH
#   NAMESWAP_DATE           YYYY-MM-DD for the man page: SOURCE_DATE_EPOCH's
#                           day (UTC) when that is set, else the release's
# Nothing here depends on the builder's time zone, locale or clock. The
# changelog read is NAMESWAP_CHANGELOG when that is set (the tests' scratch
# changelogs), else doc/changelog.
if(NOT DEFINED NAMESWAP_CHANGELOG)
  set(NAMESWAP_CHANGELOG ${PROJECT_SOURCE_DIR}/doc/changelog)
endif()
file(STRINGS ${NAMESWAP_CHANGELOG} trailers REGEX "^ -- ")
list(GET trailers 0 newest)
set(stamp_pattern
    "([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])")
if(NOT newest MATCHES "${stamp_pattern}")
  message(FATAL_ERROR "${NAMESWAP_CHANGELOG}: the newest entry's trailer has no RFC 2822 date: ${newest}")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
math(EXPR month "${month} + 1")
math(EXPR clock "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
math(EXPR offset "${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60")
if(CMAKE_MATCH_7 STREQUAL "-")
  math(EXPR offset "-${offset}")
endif()

# Days since 1970-01-01 of a date of the Gregorian calendar (H. Hinnant's
# days_from_civil), for years from 1970 on.
set(y ${year})
if(month LESS_EQUAL 2)
  math(EXPR y "${y} - 1")
  math(EXPR shifted "${month} + 9")
else()
  math(EXPR shifted "${month} - 3")
endif()
math(EXPR era "${y} / 400")
math(EXPR year_of_era "${y} - ${era} * 400")
math(EXPR day_of_year "(153 * ${shifted} + 2) / 5 + ${day} - 1")
math(EXPR day_of_era
     "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
math(EXPR NAMESWAP_RELEASE_EPOCH "${days} * 86400 + ${clock} - ${offset}")

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP NAMESWAP_DATE "%Y-%m-%d" UTC)
else()
  string(LENGTH "${day}" day_digits)
  if(day_digits EQUAL 1)
    set(day "0${day}")
  endif()
  if(month LESS 10)
    set(month "0${month}")
  endif()
  set(NAMESWAP_DATE "${year}-${month}-${day}")
endif()
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/doc/changelog)
endif()
