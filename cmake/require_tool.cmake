# A cross build's compiler, or the program its tests run under, missing: the configure step
# stops at once and names the Debian package that has it, rather than failing later in the
# build or the tests.
#   queens_require_tool(PROGRAM PACKAGE)  a program on PATH, or a file given by its full path
function(queens_require_tool program package)
  if(IS_ABSOLUTE "${program}")
    if(EXISTS "${program}")
      return()
    endif()
  else()
    find_program(found_${program} NAMES ${program} NO_CACHE)
    if(found_${program})
      return()
    endif()
  endif()
  message(FATAL_ERROR "${program} is missing: install Debian's ${package} "
                      "(bash scripts/install-test-deps.sh installs everything the tests need)")
endfunction()
