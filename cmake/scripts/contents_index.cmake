# zq_contents_index(SOURCE <Contents.m> FOLDER <folder> [INDEX <INDEX file> TITLE <title>]):
# the index of a folder that is handed out (the Octave package's inst/, a bundle of make dist),
# derived from the user folder's Contents.m and what the folder holds.  Writes
# <folder>/Contents.m: SOURCE with each entry ("%   name - what it does") whose name.m is not in
# the folder left out, and each group whose every entry was left out dropped with its heading.
# With INDEX, also writes the Octave package's INDEX: one category per group left, named by its
# heading (without a part in parentheses), listing its entries.  Included by the scripts that
# stage those folders.
function(zq_contents_index)
  cmake_parse_arguments(ARG "" "SOURCE;FOLDER;INDEX;TITLE" "" ${ARGN})
  file(READ "${ARG_SOURCE}" text)
  if(NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()
  string(APPEND text "%\n")        # the last group ends as every other does
  set(contents "")
  set(index "zq >> ${ARG_TITLE}\n")
  # The group being read: its lines, its heading, the entries kept, whether it had any.
  set(group "")
  set(heading "")
  set(kept "")
  set(had_entries FALSE)
  # Line by line with string(FIND), not as a list: a line may hold a semicolon or a bracket.
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${text}" ${next} -1 text)
    if(line MATCHES "^%?[ ]*$")
      if(NOT group STREQUAL "" AND (NOT had_entries OR kept))
        string(APPEND contents "${group}")
        if(kept)
          string(REPLACE ";" " " names "${kept}")
          string(APPEND index "${heading}\n ${names}\n")
        endif()
      endif()
      set(group "")
      set(heading "")
      set(kept "")
      set(had_entries FALSE)
      continue()
    endif()
    if(line MATCHES "^%[ ]+([A-Za-z][A-Za-z0-9_]*)[ ]+- ")
      set(had_entries TRUE)
      if(EXISTS "${ARG_FOLDER}/${CMAKE_MATCH_1}.m")
        list(APPEND kept ${CMAKE_MATCH_1})
      else()
        continue()
      endif()
    elseif(group STREQUAL "" AND line MATCHES "^%[ ]*(.*[^ ])")
      string(REGEX REPLACE " *\\(.*\\)$" "" heading "${CMAKE_MATCH_1}")
    endif()
    if(group STREQUAL "" AND NOT contents STREQUAL "")
      set(group "%\n")            # the blank line between two groups
    endif()
    string(APPEND group "${line}\n")
  endwhile()
  file(WRITE "${ARG_FOLDER}/Contents.m" "${contents}")
  if(ARG_INDEX)
    file(WRITE "${ARG_INDEX}" "${index}")
  endif()
endfunction()
