# Robustness: the lifecycle stress test, and (FRAYLINE_FUZZ, clang only) the
# libFuzzer target on plugMain with its seed corpus, run bounded as a test.
# Included at the end of tests/CMakeLists.txt.

# Leak checks skip the GL driver's own internals (see the file), never ours.
set(lsanOptions "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/sanitizers/lsan-mesa.supp")

add_executable(frayline_stress_tests stress/LifecycleStressTest.cpp)
target_link_libraries(frayline_stress_tests PRIVATE frayline_host GTest::gtest_main)
target_compile_definitions(frayline_stress_tests PRIVATE FRAYLINE_PLUGIN_PATH="$<TARGET_FILE:frayline>")
add_dependencies(frayline_stress_tests frayline)
frayline_discover_tests(frayline_stress_tests LABELS gl PROPERTIES ENVIRONMENT "${lsanOptions}")

if(FRAYLINE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "FRAYLINE_FUZZ needs clang (libFuzzer): use the linux-x64-fuzz preset")
    endif()
    # The linux-x64-fuzz preset compiles everything with
    # -fsanitize=fuzzer-no-link,address,undefined, so the plugin's sources
    # linked in here carry coverage; only this target links the fuzzer's main.
    add_executable(frayline_plugmain_fuzzer fuzz/PlugMainFuzzer.cpp)
    target_link_libraries(frayline_plugmain_fuzzer PRIVATE
        frayline_core frayline_counter frayline_host)
    target_link_options(frayline_plugmain_fuzzer PRIVATE -fsanitize=fuzzer)

    # Bounded in time. New inputs go to the build tree; the committed seeds
    # are only read.
    set(FRAYLINE_FUZZ_SECONDS 60 CACHE STRING "How long the fuzz test runs")
    set(fuzzWork "${CMAKE_CURRENT_BINARY_DIR}/fuzz")
    file(MAKE_DIRECTORY "${fuzzWork}/corpus" "${fuzzWork}/artifacts")
    add_test(NAME plugmain_fuzz
        COMMAND frayline_plugmain_fuzzer
                -max_total_time=${FRAYLINE_FUZZ_SECONDS} -timeout=60 -rss_limit_mb=4096
                -print_final_stats=1 "-artifact_prefix=${fuzzWork}/artifacts/"
                "${fuzzWork}/corpus" "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus")
    math(EXPR fuzzTimeout "${FRAYLINE_FUZZ_SECONDS} + 300")
    set_tests_properties(plugmain_fuzz PROPERTIES LABELS "fuzz;gl" TIMEOUT ${fuzzTimeout}
        ENVIRONMENT "${lsanOptions}")

    # The frei0r module through random call sequences, as long-lived clients
    # call it. The module (built with coverage under this preset) is opened
    # at start, so libFuzzer sees its counters. Half the plugMain fuzzer's
    # time: each instance costs a context and a thread.
    if(TARGET frayline_frei0r)
        find_package(Threads REQUIRED)
        add_executable(frayline_frei0r_fuzzer fuzz/Frei0rModuleFuzzer.cpp)
        target_include_directories(frayline_frei0r_fuzzer PRIVATE "${FREI0R_INCLUDE_DIR}")
        target_compile_definitions(frayline_frei0r_fuzzer PRIVATE
            FRAYLINE_FREI0R_MODULE="$<TARGET_FILE:frayline_frei0r>")
        target_link_libraries(frayline_frei0r_fuzzer PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
        target_link_options(frayline_frei0r_fuzzer PRIVATE -fsanitize=fuzzer)
        add_dependencies(frayline_frei0r_fuzzer frayline_frei0r)
        math(EXPR frei0rFuzzSeconds "${FRAYLINE_FUZZ_SECONDS} / 2")
        # New inputs go to the build tree; the committed seeds (a few call
        # sequences a client makes, written by hand) are only read.
        file(MAKE_DIRECTORY "${fuzzWork}/frei0r-corpus")
        add_test(NAME frei0r_module_fuzz
            COMMAND frayline_frei0r_fuzzer
                    -max_total_time=${frei0rFuzzSeconds} -timeout=60 -rss_limit_mb=4096
                    -max_len=128 -print_final_stats=1
                    "-artifact_prefix=${fuzzWork}/artifacts/frei0r-"
                    "${fuzzWork}/frei0r-corpus" "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/frei0r-corpus")
        set_tests_properties(frei0r_module_fuzz PROPERTIES LABELS "fuzz;gl;frei0r"
            TIMEOUT ${fuzzTimeout} ENVIRONMENT "${lsanOptions}")
    endif()
endif()
