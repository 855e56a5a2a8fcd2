# Fuzzing of the link file parser and of the disc image readers. Each target in tests/fuzz is one entry
# (LLVMFuzzerTestOneInput) built twice:
#   replay_<target>  with the host compiler and a driver of our own that runs
#                    the seeds, the regression fixtures and fixed-seed mutants;
#                    a ctest of label fuzz in every build (sanitize included),
#                    which writes an input that fails to replay-crash-<target>.bin;
#   fuzz_<target>    a libFuzzer program (fuzz preset, clang), which `make fuzz`
#                    runs for FUZZ_SECONDS each.
set(FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(FUZZ_TARGETS memory file differential scanner image)
set(FUZZ_SEEDS ${FUZZ_DIR}/corpus ${PROJECT_SOURCE_DIR}/examples ${FUZZ_DIR}/regressions)
set(FUZZ_DICT ${FUZZ_DIR}/linkfile.dict)
# The image target reads CUE sheets and WAVE headers: seeds and words of its own.
set(FUZZ_SEEDS_image ${FUZZ_DIR}/images)
set(FUZZ_DICT_image ${FUZZ_DIR}/image.dict)
# Mutants per regression run, a few seconds each in a Debug build: the
# differential target reads every input four times, once a byte per system call.
set(FUZZ_MUTATIONS_memory 20000)
set(FUZZ_MUTATIONS_file 10000)
set(FUZZ_MUTATIONS_differential 2000)
set(FUZZ_MUTATIONS_scanner 5000)
set(FUZZ_MUTATIONS_image 20000)

add_library(fuzz_support STATIC ${FUZZ_DIR}/support.cpp)
pelavo_tooling(fuzz_support)
# No RTTI, as in the product: the targets derive streams from product classes.
target_compile_options(fuzz_support PRIVATE -fno-rtti)
target_link_libraries(fuzz_support PUBLIC linkfile)

foreach(target ${FUZZ_TARGETS})
  set(seeds ${FUZZ_SEEDS})
  set(dict ${FUZZ_DICT})
  if(DEFINED FUZZ_SEEDS_${target})
    set(seeds ${FUZZ_SEEDS_${target}})
    set(dict ${FUZZ_DICT_${target}})
  endif()
  add_executable(replay_${target} ${FUZZ_DIR}/${target}_target.cpp ${FUZZ_DIR}/replay.cpp)
  pelavo_tooling(replay_${target})
  target_compile_options(replay_${target} PRIVATE -fno-rtti)
  target_link_libraries(replay_${target} PRIVATE fuzz_support cddrive)
  add_test(NAME fuzz_replay_${target}
    COMMAND replay_${target} --mutations=${FUZZ_MUTATIONS_${target}} --dict=${dict}
            --crash=${CMAKE_CURRENT_BINARY_DIR}/replay-crash-${target}.bin ${seeds})
  set_tests_properties(fuzz_replay_${target} PROPERTIES LABELS fuzz TIMEOUT 120)

  if(PELAVO_FUZZ)
    add_executable(fuzz_${target} ${FUZZ_DIR}/${target}_target.cpp)
    pelavo_tooling(fuzz_${target})
    target_compile_options(fuzz_${target} PRIVATE -fno-rtti)
    target_link_libraries(fuzz_${target} PRIVATE fuzz_support cddrive)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    # A short libFuzzer run over the seeds, for `ctest -L fuzz` in the fuzz build.
    # What it finds goes to a folder of the build, never into the tree.
    set(found ${CMAKE_CURRENT_BINARY_DIR}/fuzz-found/${target})
    file(MAKE_DIRECTORY ${found})
    add_test(NAME fuzz_libfuzzer_${target}
      COMMAND fuzz_${target} -max_total_time=5 -max_len=12288 -dict=${dict}
              -artifact_prefix=${found}/ ${found} ${seeds})
    set_tests_properties(fuzz_libfuzzer_${target} PROPERTIES LABELS fuzz TIMEOUT 60)
  endif()
endforeach()
