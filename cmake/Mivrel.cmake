# One static library per component folder: every .cpp of the folder (not of tests/).
function(mivrel_library target)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# One test binary per component folder: every .cpp of its tests/ folder. The binary also serves
# as its own helper program: tests start it again with --child=NAME (see tests/TestSupport.h).
function(mivrel_tests target)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${target}_tests ${sources})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_LIBS} testsupport GTest::gtest)
    gtest_discover_tests(${target}_tests
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "MIVREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# One benchmark program (make bench runs every one): mivrel_bench(NAME SOURCES ... LIBS ...)
# builds bench/NAME_bench beside the others; its main calls bench::RunWithRatios
# (bench/support/Ratios.h), which prints each case's ratio to its reference.
function(mivrel_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name}_bench ${ARG_SOURCES})
    target_link_libraries(${name}_bench PRIVATE ${ARG_LIBS} bench_support)
    set_target_properties(${name}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
