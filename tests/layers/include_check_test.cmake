# The include check against a table of include lines: each is written into a file of its own
# folder, and the check must fail exactly on those that climb out of a folder or go down into a
# folder of the sources.
# Usage: cmake -DCHECK=check_includes.cmake -DWORK=scratch-folder -P include_check_test.cmake
cmake_minimum_required(VERSION 3.25)
string(ASCII 9 tab)
set(climbing
  [[#include "../board.h"]]
  [[#include <../board.h>]]
  [[#include "engine/../board.h"]]
  [[#include "a/b/../../board.h"]]
  "  #  include \"../board.h\""
  "${tab}#include \"../board.h\""
  [[#include "layer/file.h"]]
  [[#include <layer/file.h>]]
  [[#include "inner/private.h"]])
set(staying
  [[#include "board.h"]]
  [[#include <vector>]]
  [[#include <sys/stat.h>]]
  [[#include "layers/file.h"]]
  [[#include "support/kernels.h"]]
  [[#include "board..h"]]
  [[#include "..board.h"]]
  [[// #include "../board.h"]]
  [[#include "board.h"  // not "../board.h"]])

file(REMOVE_RECURSE "${WORK}")
set(failures "")
set(case 0)
foreach(group climbing staying)
  foreach(line IN LISTS ${group})
    math(EXPR case "${case} + 1")
    set(folder "${WORK}/${case}/src")
    file(WRITE "${folder}/layer/file.cpp" "int before;\n${line}\nint after;\n")
    file(WRITE "${folder}/layer/inner/private.h" "")
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DFOLDERS=${folder}" "-DSOURCES=${folder}"
                            -P "${CHECK}"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE report)
    if(group STREQUAL "climbing" AND (status EQUAL 0 OR NOT report MATCHES "file.cpp"))
      string(APPEND failures "\n  passed, but leaves its folder: ${line}")
    elseif(group STREQUAL "staying" AND NOT status EQUAL 0)
      string(APPEND failures "\n  failed, but stays: ${line}\n${report}")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "the include check is wrong:${failures}")
endif()
