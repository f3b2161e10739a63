# One static library per component folder: every .cpp of the folder (not of tests/).
function(mivrel_library target)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# One test binary per component folder: every .cpp of its tests/ folder and of tests/fakes/ (the
# recording fakes behind neighbours' headers, which win over the stand-ins at link time). The
# binary also serves as its own helper program: tests start it again with --child=NAME (see
# platform/testsupport/TestSupport.h). Each of TOOLS (a tool's target) is built first and its
# path given to the tests as MIVREL_<NAME>_TOOL, NAME the tool's name without "mivrel-", in
# capitals with "_" for "-" (mivrel-screen: MIVREL_SCREEN_TOOL).
function(mivrel_tests target)
    cmake_parse_arguments(ARG "" "" "LIBS;TOOLS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/fakes/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${target}_tests ${sources})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_LIBS} testsupport GTest::gtest)
    foreach(tool ${ARG_TOOLS})
        string(REGEX REPLACE "^mivrel-" "" name ${tool})
        string(TOUPPER ${name} name)
        string(REPLACE "-" "_" name ${name})
        target_compile_definitions(${target}_tests PRIVATE MIVREL_${name}_TOOL="$<TARGET_FILE:${tool}>")
        add_dependencies(${target}_tests ${tool})
    endforeach()
    gtest_discover_tests(${target}_tests
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "MIVREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# Fixed Java sources of a test, compiled at build time as the ROM is, so that the test opens
# ready class files or a JAR and runs javac only for sources it generates:
#   mivrel_java_fixture(TARGET NAME SOURCES a.java ... [ROM | BOOTCLASSPATH dir]
#       [CLASSPATH jar] [JAR] [JAVAP] [RESOURCE_ROOT dir RESOURCES file ...])
# compiles SOURCES (relative to the calling folder) for Java 8 into java/NAME/classes of the
# folder's build directory: against the ROM's classes with ROM (java.lang is then the handset's),
# against a tree of sources of the test's own with BOOTCLASSPATH (only SOURCES are compiled),
# against the JDK's otherwise; with the classes of CLASSPATH (a library's JAR) beside them, which
# the fixture does not include. Each of RESOURCES (relative to RESOURCE_ROOT) is copied beside
# the classes at the same relative path; with JAR, `jar` packs the whole into java/NAME.jar;
# with JAVAP, `javap -v -p` describes every class file, in the order of their paths, into
# java/NAME.javap. TARGET gets the paths as MIVREL_<NAME>_CLASSES and, with JAR or JAVAP,
# MIVREL_<NAME>_JAR or MIVREL_<NAME>_JAVAP (NAME in capitals with "_" for "-"). An edit of a
# source or a resource rebuilds the fixture.
function(mivrel_java_fixture target name)
    cmake_parse_arguments(ARG "ROM;JAR;JAVAP" "BOOTCLASSPATH;CLASSPATH;RESOURCE_ROOT"
        "SOURCES;RESOURCES" ${ARGN})
    find_program(MIVREL_JAVAC javac REQUIRED)
    find_program(MIVREL_JAR jar REQUIRED)
    find_program(MIVREL_JAVAP javap REQUIRED)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/java/${name})
    set(classes ${dir}/classes)
    set(stamp ${dir}/compiled.stamp)
    set(sources "")
    foreach(source ${ARG_SOURCES})
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND sources ${source})
    endforeach()
    set(boot "")
    set(depends "")
    if(ARG_ROM)
        set(boot -bootclasspath ${PROJECT_BINARY_DIR}/platform/vm/rom/classes -implicit:none)
        set(depends platform_vm)
    elseif(ARG_BOOTCLASSPATH)
        get_filename_component(boot ${ARG_BOOTCLASSPATH} ABSOLUTE
            BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        set(boot -bootclasspath ${boot} -sourcepath ${boot} -implicit:none)
    endif()
    if(ARG_CLASSPATH)
        list(APPEND boot -cp ${ARG_CLASSPATH})
        list(APPEND depends ${ARG_CLASSPATH})
    endif()
    get_filename_component(root "${ARG_RESOURCE_ROOT}" ABSOLUTE
        BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(copies "")
    foreach(resource ${ARG_RESOURCES})
        get_filename_component(parent ${classes}/${resource} DIRECTORY)
        list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory ${parent}
            COMMAND ${CMAKE_COMMAND} -E copy ${root}/${resource} ${classes}/${resource})
        list(APPEND depends ${root}/${resource})
    endforeach()
    set(outputs ${stamp})
    set(pack "")
    if(ARG_JAR)
        set(jar ${CMAKE_CURRENT_BINARY_DIR}/java/${name}.jar)
        list(APPEND outputs ${jar})
        set(pack COMMAND ${MIVREL_JAR} cf ${jar} -C ${classes} .)
    endif()
    set(describe "")
    if(ARG_JAVAP)
        set(javap ${CMAKE_CURRENT_BINARY_DIR}/java/${name}.javap)
        list(APPEND outputs ${javap})
        set(describe COMMAND sh -c
            "find ${classes} -name '*.class' | LC_ALL=C sort | xargs ${MIVREL_JAVAP} -v -p > ${javap}")
    endif()
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${classes}
        COMMAND ${MIVREL_JAVAC} -source 8 -target 8 -encoding UTF-8 -Xlint:-options ${boot}
            -d ${classes} ${sources}
        ${copies}
        ${pack}
        ${describe}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${sources} ${depends}
        COMMENT "Compiling the Java fixture ${name} of ${target}"
        VERBATIM)
    add_custom_target(${target}_java_${name} DEPENDS ${outputs})
    add_dependencies(${target} ${target}_java_${name})
    string(TOUPPER ${name} macro)
    string(REPLACE "-" "_" macro ${macro})
    target_compile_definitions(${target} PRIVATE MIVREL_${macro}_CLASSES="${classes}")
    if(ARG_JAR)
        target_compile_definitions(${target} PRIVATE MIVREL_${macro}_JAR="${jar}")
    endif()
    if(ARG_JAVAP)
        target_compile_definitions(${target} PRIVATE MIVREL_${macro}_JAVAP="${javap}")
    endif()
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

# A tool of the simulated handset, from the calling folder's tool/ (the <folder>/tool/ convention):
# mivrel_tool(NAME SOURCES ... LIBS ...). It lands in build/.../platform/tools beside the others,
# where scripts/run and mivrel-device look for it. EXCLUDE_FROM_ALL for one built only on demand.
function(mivrel_tool name)
    cmake_parse_arguments(ARG "EXCLUDE_FROM_ALL" "" "SOURCES;LIBS" ${ARGN})
    if(ARG_EXCLUDE_FROM_ALL)
        add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    else()
        add_executable(${name} ${ARG_SOURCES})
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/platform/tools)
endfunction()

# Stand-ins for neighbours not built yet. A folder that declares functions its target does not
# define yet keeps, beside each such header NAME.h, a stub stubs/NAMEStub.cpp that answers as
# the handset does when the service is absent (no recording: programs link these). The rule:
#   - a stand-in is in use exactly while its stub file exists; landing the real code means
#     deleting the stub, nothing else;
#   - mivrel_stand_in(FOLDER LIBS ...) makes the library <target>_stand_in of FOLDER's stubs,
#     <target> being FOLDER with "_" for "/" (qzc/src: qzc_src), and hangs it under <target>,
#     so whoever links <target> gets the stand-ins after the real code;
#   - while <target> does not exist, it is made as an interface library of the stand-ins alone;
#     when it exists, every build checks (<target>_stand_in_check) that it defines none of the
#     stubs' functions, so real code landing beside a forgotten stub stops the build with the
#     stub's name instead of losing to it, or winning by link order.
# Tests that watch a neighbour link recording fakes of their own (tests/fakes/), which take the
# place of the stand-in's objects. Called once per folder, after every component (the top-level
# CMakeLists.txt), and says in the configure output which stand-ins are in use.
function(mivrel_stand_in folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB stubs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/stubs/*Stub.cpp)
    string(REPLACE "/" "_" owner ${folder})
    if(NOT stubs)
        return()
    endif()
    set(names "")
    foreach(stub ${stubs})
        get_filename_component(stem ${stub} NAME_WE)
        string(REGEX REPLACE "Stub$" ".h" header ${stem})
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/${header})
            message(FATAL_ERROR "${folder}/stubs/${stem}.cpp stands in for ${folder}/${header}, which does not exist")
        endif()
        list(APPEND names ${header})
    endforeach()
    add_library(${owner}_stand_in STATIC ${stubs})
    target_include_directories(${owner}_stand_in PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${owner}_stand_in PUBLIC ${ARG_LIBS})
    set_target_properties(${owner}_stand_in PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${folder})
    if(TARGET ${owner})
        target_link_libraries(${owner} INTERFACE ${owner}_stand_in)
        set(stamp ${PROJECT_BINARY_DIR}/${folder}/${owner}_stand_in.checked)
        add_custom_command(OUTPUT ${stamp}
            COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOWNER=$<TARGET_FILE:${owner}>
                -DSTAND_IN=$<TARGET_FILE:${owner}_stand_in> -DFOLDER=${folder}
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckStandIn.cmake
            COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
            DEPENDS ${owner} ${owner}_stand_in ${PROJECT_SOURCE_DIR}/cmake/CheckStandIn.cmake
            COMMENT "Checking that ${owner} defines nothing its stand-ins do"
            VERBATIM)
        add_custom_target(${owner}_stand_in_check ALL DEPENDS ${stamp})
        set(kind "beside ${owner}")
    else()
        add_library(${owner} INTERFACE)
        target_link_libraries(${owner} INTERFACE ${owner}_stand_in)
        set(kind "${owner} not built yet")
    endif()
    list(JOIN names " " names)
    message(STATUS "Stand-ins in use (${kind}): ${folder}: ${names}")
endfunction()

# One libFuzzer target, made only in a clang build with MIVREL_FUZZ (make fuzz):
# mivrel_fuzz(NAME SOURCES ... LIBS ... DEFINES ...) builds fuzz/NAME, part of the target
# `fuzzers`; scripts/fuzz runs every program there.
function(mivrel_fuzz name)
    if(NOT MIVREL_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEFINES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    add_dependencies(fuzzers ${name})
endfunction()

# An in-process server: a shared library its host opens with dlopen (platform/com's
# InprocServer). mivrel_inproc_server(NAME SOURCES ... LIBS ...): SOURCES hold its exports, the
# only names it shows; the static libraries of LIBS stay inside it (--exclude-libs), so it carries
# its own copy of the platform layer, as a handset library carries its own runtime. It is named
# NAME.so and lands beside the tools, where mivrel-comhost looks for it.
function(mivrel_inproc_server name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/platform/tools)
endfunction()
