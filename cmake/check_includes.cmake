# Fails when a C++ file under one of FOLDERS includes a path that leaves its include folder: one
# that climbs out of a folder ("../board.h", <a/../b.h>), or one that goes down into a folder of
# the sources (SOURCES) by name ("engine/avx2_lanes.h", <search/board.h>). A layer's folder holds
# the folders of the layers it is built over (src/search/engine/ in src/search/), so a path
# would reach past what the layer is given. A file reaches another layer only by a header's name
# through the include folders its library is given, so that the links say which layer uses which.
# Usage: cmake -DFOLDERS="dir;dir" -DSOURCES=dir -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
string(ASCII 9 tab)
set(blanks "[ ${tab}]*")
set(include "^${blanks}#${blanks}include${blanks}[\"<]")
set(climbing "${include}([^\">]*/)?[.][.]/")
# Every folder of the sources, by name.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${SOURCES}/*")
set(names "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}")
    get_filename_component(name "${entry}" NAME)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" name "${name}")
    list(APPEND names "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(JOIN names "|" alternatives)
set(found "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE files "${folder}/*.h" "${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "${include}")
    foreach(line IN LISTS lines)
      if(line MATCHES "${climbing}")
        string(APPEND found "\n  ${file}: ${line}")
      elseif(alternatives AND line MATCHES "${include}(${alternatives})/")
        string(APPEND found "\n  ${file}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes that leave their include folder:${found}")
endif()
