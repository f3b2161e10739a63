cmake_minimum_required(VERSION 3.25)
# Stops the build when the owner's library defines a function its stand-in also defines: the
# real code has landed, and its stub in FOLDER/stubs/ must go. Run after the stand-in is built.
foreach(var NM OWNER STAND_IN FOLDER)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "CheckStandIn.cmake needs -D${var}=...")
    endif()
endforeach()

function(defined_functions archive out)
    execute_process(COMMAND ${NM} --defined-only --extern-only --portability --demangle ${archive}
        OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${NM} could not read ${archive}")
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    set(names "")
    foreach(line ${lines})
        # "symbol T value [size]": strong text and data only, not the inline and template copies
        # (W, V) every object has.
        if(line MATCHES "^(.+) [TDBR] [0-9a-f]+( [0-9a-f]+)?$")
            list(APPEND names ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

defined_functions(${OWNER} owned)
defined_functions(${STAND_IN} stood_in)
set(both "")
foreach(name ${stood_in})
    if(name IN_LIST owned)
        list(APPEND both ${name})
    endif()
endforeach()
if(both)
    list(JOIN both ", " both)
    message(FATAL_ERROR "${OWNER} now defines what its stand-in in ${FOLDER}/stubs/ does (${both}): delete those stubs")
endif()
