# The resource compiler (tool/) and the build steps that run it. Included once, by this folder's
# CMakeLists.txt; the functions serve every folder configured after it.
find_package(PNG REQUIRED)
mivrel_tool(mivrel-rc SOURCES ${CMAKE_CURRENT_LIST_DIR}/tool/ResourceCompiler.cpp LIBS PNG::PNG)

# mivrel_resources(TARGET SOURCE): compiles the resource source into TARGET as its program's own
# resources (what GetModuleHandleW(NULL) finds).
function(mivrel_resources target source)
    get_filename_component(input ${source} ABSOLUTE)
    get_filename_component(stem ${source} NAME_WE)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_resources.cpp)
    add_custom_command(OUTPUT ${output}
        COMMAND mivrel-rc ${input} -o ${output} --cpp --depfile ${output}.d
        DEPENDS mivrel-rc ${input}
        DEPFILE ${output}.d
        COMMENT "Compiling the resources ${source}")
    target_sources(${target} PRIVATE ${output})
endfunction()

# mivrel_resource_module(VAR FILE SOURCE [OUTPUT_DIR DIR]): builds the resource module FILE (a
# language module "x.exe.0409.mui", say) in DIR (the current build folder by default) from
# SOURCE, as part of every build; VAR gets its path and VAR_TARGET the target that makes it.
function(mivrel_resource_module var file source)
    cmake_parse_arguments(ARG "" "OUTPUT_DIR" "" ${ARGN})
    if(NOT ARG_OUTPUT_DIR)
        set(ARG_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    get_filename_component(input ${source} ABSOLUTE)
    set(output ${ARG_OUTPUT_DIR}/${file})
    add_custom_command(OUTPUT ${output}
        COMMAND mivrel-rc ${input} -o ${output} --depfile ${output}.d
        DEPENDS mivrel-rc ${input}
        DEPFILE ${output}.d
        COMMENT "Compiling the resource module ${file}")
    string(MAKE_C_IDENTIFIER "resources_${file}" target)
    add_custom_target(${target} ALL DEPENDS ${output})
    set(${var} ${output} PARENT_SCOPE)
    set(${var}_TARGET ${target} PARENT_SCOPE)
endfunction()
