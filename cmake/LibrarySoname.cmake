# For a library the programs open themselves instead of linking: the file CMake found,
# with its links followed (`out_file`, empty when none was found), and its soname
# (`out_soname`, `fallback` where it names none). The programs ask the loader for that
# soname, so they get the very library they were built against; the packaging asks
# which package holds the file, since the programs' NEEDED entries no longer show it.
function(pelko_library_soname out_file out_soname file fallback)
  set(soname "${fallback}")
  set(real "")
  if(file)
    file(REAL_PATH "${file}" real)
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${real}" OUTPUT_VARIABLE dump
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND dump MATCHES "SONAME +([^ \n]+)")
      set(soname "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out_file} "${real}" PARENT_SCOPE)
  set(${out_soname} "${soname}" PARENT_SCOPE)
endfunction()
