# Fails when a C++ file under one of FOLDERS includes a path that climbs out of a folder
# ("../board.h", <a/../b.h>): a file reaches another layer only through the include folders
# its library is given, so that the links say which layer uses which.
# Usage: cmake -DFOLDERS="dir;dir" -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
string(ASCII 9 tab)
set(blanks "[ ${tab}]*")
set(climbing "^${blanks}#${blanks}include${blanks}[\"<]([^\">]*/)?[.][.]/")
set(found "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE files "${folder}/*.h" "${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "${climbing}")
    foreach(line IN LISTS lines)
      string(APPEND found "\n  ${file}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes that climb out of their folder:${found}")
endif()
