# Installs the build under a fresh prefix, then runs the installed program for one board; where
# queens-cluster is built (CLUSTER), checks that it and the job script are installed beside it,
# the script naming the installed program (its path in single quotes, as PREFIX may hold any
# character) and srun's option SRUN_MPI.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
set(program "${PREFIX}/bin/queens${CMAKE_EXECUTABLE_SUFFIX}")
if(NOT EXISTS "${program}")
  message(FATAL_ERROR "no program at ${program}")
endif()
execute_process(COMMAND "${program}" 4 OUTPUT_VARIABLE output RESULT_VARIABLE status)
string(FIND "${output}" "The number of moves is 30" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "the installed program gave status ${status} and:\n${output}")
endif()
if(CLUSTER)
  set(script "${PREFIX}/bin/queens.sbatch")
  foreach(file "${PREFIX}/bin/queens-cluster" "${script}")
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
      message(FATAL_ERROR "nothing installed at ${file}")
    endif()
  endforeach()
  execute_process(COMMAND test -x "${script}" RESULT_VARIABLE executable)
  if(NOT executable EQUAL 0)
    message(FATAL_ERROR "${script} is not executable")
  endif()
  # What the script's shell makes of its two settings.
  execute_process(
    COMMAND bash -c "eval \"$(grep -E '^(installed_program|srun_mpi)=' \"$1\")\" &&
                     printf '%s\\n' \"$installed_program\" \"$srun_mpi\"" bash "${script}"
    OUTPUT_VARIABLE settings RESULT_VARIABLE read)
  set(expected "${PREFIX}/bin/queens-cluster\n${SRUN_MPI}\n")
  if(NOT read EQUAL 0 OR NOT settings STREQUAL expected)
    message(FATAL_ERROR "the installed job script says:\n${settings}not:\n${expected}")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
