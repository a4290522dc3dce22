# cloudcover_add_test(<name> SOURCES <files...> LIBS <targets...> [ENVIRONMENT <VAR=value...>])
# One GoogleTest (or Qt Test) executable registered with CTest in one line. Built for another system
# (Windows, run under Wine), each of its tests is a CTest entry of its own, "<name>.<Suite>.<Test>", so
# that a test skipped there shows as skipped.
find_package(GTest REQUIRED)
include(GoogleTest)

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
    if(CMAKE_CROSSCOMPILING AND NOT ARG_QTEST)
        set(environment)
        if(ARG_ENVIRONMENT)
            set(environment PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
        endif()
        gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
            ${environment})
        return()
    endif()
    add_test(NAME ${name} COMMAND ${name})
    if(ARG_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
endfunction()
