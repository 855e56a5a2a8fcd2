# Makes the example disc that examples/tones.link names: three tracks of
# tones that say where they are (discgen's tone content), one FLAC file and
# its sheet, in OUT as tones.cue and tones.flac. The disc's ident must be the
# one tones.link names, or the example would play nothing. make demo plays
# this disc too (scripts/demo.py), so the track lengths are written here alone.
set(tracks "0:06.00,0:05.00,0:04.00")
if(NOT EXISTS "${DISCGEN}")
  message(FATAL_ERROR "${DISCGEN} is missing: the example disc is made with the host build's "
                      "discgen; build the host tree first (make build-host)")
endif()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${DISCGEN} --tracks ${tracks} --content tone --format wav
                        --title "Pelavo Demo Tones" ${OUT}/tones
                OUTPUT_VARIABLE made RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "discgen could not make the example disc in ${OUT}")
endif()
string(REGEX MATCH "ident=([0-9]+)" _ "${made}")
set(made_ident ${CMAKE_MATCH_1})
file(STRINGS ${LINK} named REGEX "^ident=")
if(NOT named STREQUAL "ident=${made_ident}")
  message(FATAL_ERROR "the example disc is ident ${made_ident}, ${LINK} names ${named}: "
                      "make them agree")
endif()
execute_process(COMMAND ${FLAC} --silent --force --best --delete-input-file ${OUT}/tones.wav
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "flac could not encode ${OUT}/tones.wav")
endif()
# The sheet as a ripping tool writes one, naming the FLAC file.
file(READ ${OUT}/tones.cue sheet)
string(REGEX REPLACE "REM COMMENT [^\n]*\n" "" sheet "${sheet}")
string(REPLACE "PERFORMER \"discgen\"" "PERFORMER \"Ostrine Pelavo\"" sheet "${sheet}")
string(REPLACE "FILE \"tones.wav\" WAVE" "FILE \"tones.flac\" FLAC" sheet "${sheet}")
file(WRITE ${OUT}/tones.cue "${sheet}")
