# The folders of src/ are layers: a file may include its own folder's headers and those of the
# layers below it, never those above. Run at configure time (CMakeLists.txt includes it) and as
# the test LayersRunOneWay:  cmake -DSOURCE_DIR=<repository>/src -P cmake/check_layers.cmake
#
# Lowest first; sub-folders belong to their folder's layer (ui/qt/ is ui's, app/window/ app's).
# app/ (the application object and the window) and cli/ (patcher-cli) are the front ends;
# publish/ (patcher-publish, the operators' release publisher) sits on top of them all.
cmake_minimum_required(VERSION 3.25)

set(KORVANTIS_LAYERS platform common config ui patch launch app cli publish)

# Program entry points sit on top of everything, wherever their folder is: the self-update
# helper (a program of its own) asks launch/ whether the game runs.
set(KORVANTIS_LAYER_EXCEPTIONS patch/replace/patcherpatch_main.cpp)

function(korvantis_check_layers source_dir)
  set(faults "")
  list(LENGTH KORVANTIS_LAYERS count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(GET KORVANTIS_LAYERS ${index} layer)
    # The layers above this one are forbidden to it.
    math(EXPR above "${index} + 1")
    set(forbidden "")
    if(above LESS count)
      list(SUBLIST KORVANTIS_LAYERS ${above} -1 forbidden)
    endif()
    if(NOT forbidden)
      continue()
    endif()
    list(JOIN forbidden "|" alternatives)
    file(GLOB_RECURSE files RELATIVE "${source_dir}" "${source_dir}/${layer}/*.h"
         "${source_dir}/${layer}/*.cpp")
    foreach(file IN LISTS files)
      if(file IN_LIST KORVANTIS_LAYER_EXCEPTIONS)
        continue()
      endif()
      file(STRINGS "${source_dir}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${alternatives})/")
      foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        list(APPEND faults "src/${file}: ${line}")
      endforeach()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "A lower folder includes a higher one (layers, lowest first: "
                        "${KORVANTIS_LAYERS}):\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  korvantis_check_layers("${SOURCE_DIR}")
endif()
