# Runs inside CPack after the install into its staging folder and before the
# package is made: strips every installed program the way Debian's packaging
# does (symbols not needed for linking, and the .comment section).

if(NOT CPACK_PELRIX_STRIP)
    message(FATAL_ERROR "No strip program was found when the build was configured")
endif()
foreach(staging IN LISTS CPACK_TEMPORARY_INSTALL_DIRECTORY)
    file(GLOB_RECURSE programs LIST_DIRECTORIES false "${staging}/*/bin/*")
    foreach(program IN LISTS programs)
        execute_process(
            COMMAND ${CPACK_PELRIX_STRIP} --strip-unneeded --remove-section=.comment ${program}
            RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "Could not strip ${program}")
        endif()
    endforeach()
endforeach()
