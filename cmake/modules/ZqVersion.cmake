# The release's version, read from the one place a MATLAB user sees it: the version line of the
# user folder's Contents.m, in MATLAB's form ("% Version 1.0.0 24-Dec-2026", what ver reads).
# Sets ZQ_VERSION (1.0.0), ZQ_VERSION_DATE (24-Dec-2026) and ZQ_VERSION_ISO_DATE (2026-12-24),
# which name the Octave package and the bundles of make dist and date them.  CHANGELOG.md must
# hold an entry for that version.
set(ZQ_USER_DIR "${PROJECT_SOURCE_DIR}/matlab" CACHE INTERNAL
  "The user folder: help files, design functions, Contents.m")
# The examples, scripts of whole jobs, which the package and the bundles hand out in examples/.
set(ZQ_EXAMPLES_DIR "${PROJECT_SOURCE_DIR}/examples" CACHE INTERNAL
  "The MATLAB-language examples, handed out beside the user folder")
function(zq_read_version)
  set(contents "${ZQ_USER_DIR}/Contents.m")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${contents}" "${PROJECT_SOURCE_DIR}/CHANGELOG.md")

  file(STRINGS "${contents}" version_line LIMIT_COUNT 2)
  list(GET version_line -1 version_line)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT version_line MATCHES "^% Version ([0-9]+\\.[0-9]+\\.[0-9]+) (([0-9][0-9])-([A-Z][a-z][a-z])-([0-9][0-9][0-9][0-9]))$"
     OR NOT CMAKE_MATCH_4 IN_LIST months)
    message(FATAL_ERROR "The second line of ${contents} is not a version line "
                        "such as \"% Version 1.0.0 24-Dec-2026\": ${version_line}")
  endif()
  set(version "${CMAKE_MATCH_1}")
  set(date "${CMAKE_MATCH_2}")
  set(day "${CMAKE_MATCH_3}")
  set(year "${CMAKE_MATCH_5}")
  list(FIND months "${CMAKE_MATCH_4}" month)
  math(EXPR month "${month} + 1")
  if(month LESS 10)
    set(month "0${month}")
  endif()
  set(ZQ_VERSION "${version}" PARENT_SCOPE)
  set(ZQ_VERSION_DATE "${date}" PARENT_SCOPE)
  set(ZQ_VERSION_ISO_DATE "${year}-${month}-${day}" PARENT_SCOPE)

  file(STRINGS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" entry REGEX "^## ${version}( |$)")
  if(NOT entry)
    message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${version}\" for the version of ${contents}")
  endif()
endfunction()
zq_read_version()
message(STATUS "zq ${ZQ_VERSION} of ${ZQ_VERSION_DATE}")
