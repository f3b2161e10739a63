# The ROM image: javac compiles our Java sources against themselves (no JDK classes), then
# MakeRomBlob.py packs the class files into RomBlob.cpp of the platform_vm library. An edit of
# a source, an added or removed source, or an edit of the generator rebuilds it.
find_program(MIVREL_JAVAC javac REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

file(GLOB_RECURSE rom_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/rom/*.java)
set(rom_classes ${CMAKE_CURRENT_BINARY_DIR}/rom/classes)
set(rom_blob ${CMAKE_CURRENT_BINARY_DIR}/rom/RomBlob.cpp)

add_custom_command(
    OUTPUT ${rom_blob}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${rom_classes}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${rom_classes}
    COMMAND ${MIVREL_JAVAC} -source 8 -target 8 -encoding UTF-8
        -bootclasspath ${CMAKE_CURRENT_SOURCE_DIR}/rom -Xlint:-options -d ${rom_classes}
        ${rom_sources}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/rom/MakeRomBlob.py ${rom_classes}
        ${rom_blob}
    DEPENDS ${rom_sources} ${CMAKE_CURRENT_SOURCE_DIR}/rom/MakeRomBlob.py
    COMMENT "Compiling the ROM classes"
    VERBATIM)
target_sources(platform_vm PRIVATE ${rom_blob})
