# cloudcover_add_test(<name> SOURCES <files...> LIBS <targets...> [ENVIRONMENT <VAR=value...>])
# One GoogleTest (or Qt Test) executable registered with CTest in one line: one CTest entry that runs its
# whole suite in one process. Built for Windows, that process is one start of Wine (through
# CMAKE_CROSSCOMPILING_EMULATOR); the program's own output names any test that failed or was skipped.
# A program that passed with a test skipped (GTEST_SKIP, QSKIP) shows as skipped in CTest: run-test.sh
# turns it into exit code 77. A skip regular expression would do the same to a program that also failed.
find_package(GTest REQUIRED)

function(cloudcover_add_test name)
    cmake_parse_arguments(ARG "QTEST" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QTEST)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    endif()
    target_compile_definitions(${name} PRIVATE
        CLOUDCOVER_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data")
    add_test(NAME ${name} COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run-test.sh
        ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
    if(ARG_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
endfunction()
