# Lays out the package in OUT/NAME and zips it: the programs at the top, then
# the texts (README.txt, the link-file reference, the examples and their
# disc's sheet, the licences), each written with CR LF line ends, and the
# other files as they are. CONTENTS.txt lists every file, and the build prints
# it. TEXTS and FILES are "NAME-IN-THE-ZIP=SOURCE" entries.
foreach(list PROGRAMS TEXTS FILES)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
set(root ${OUT}/${NAME})
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root})
foreach(program IN LISTS PROGRAMS)
  file(COPY ${program} DESTINATION ${root})
endforeach()

# The source and the name in the zip of an entry; a missing source stops the build.
macro(split_entry entry)
  string(FIND "${entry}" "=" at)
  string(SUBSTRING "${entry}" 0 ${at} name)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${entry}" ${at} -1 from)
  if(NOT EXISTS ${from})
    message(FATAL_ERROR "${from} is missing: run scripts/install-deps.sh, then build again")
  endif()
endmacro()

# Notepad on older Windows shows LF alone as one long line.
foreach(entry IN LISTS TEXTS)
  split_entry("${entry}")
  file(READ ${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${root}/${name} "${text}")
endforeach()
foreach(entry IN LISTS FILES)
  split_entry("${entry}")
  configure_file(${from} ${root}/${name} COPYONLY)
endforeach()

file(GLOB_RECURSE files RELATIVE ${OUT} ${root}/*)
list(SORT files)
string(REPLACE ";" "\n" listing "${files}")
file(WRITE ${OUT}/CONTENTS.txt "${listing}\n")
message(STATUS "${NAME}.zip holds:\n${listing}")
file(REMOVE ${OUT}/${NAME}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${NAME}.zip --format=zip ${files}
                WORKING_DIRECTORY ${OUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the zip could not be written")
endif()
