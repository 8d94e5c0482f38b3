# korvantis_git_commit(SOURCE_DIR OUT_VAR): the abbreviated commit that SOURCE_DIR is checked out
# at, or "unknown" when SOURCE_DIR is not the top of a git checkout (a source archive unpacked
# inside some other repository must not report that repository's commit). OUT_VAR_TIME gets the
# commit's time in seconds since 1970, or nothing.
# As a script, for the tests:  cmake -DSOURCE_DIR=<folder> -P cmake/git_commit.cmake  prints it.
function(korvantis_git_commit source_dir out_var)
  set(commit unknown)
  set(time "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
      WORKING_DIRECTORY ${source_dir}
      OUTPUT_VARIABLE top
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET
      RESULT_VARIABLE top_status)
    file(REAL_PATH "${source_dir}" wanted)
    if(top_status EQUAL 0)
      file(REAL_PATH "${top}" top)
    endif()
    if(top_status EQUAL 0 AND top STREQUAL wanted)
      execute_process(
        COMMAND ${GIT_EXECUTABLE} log -1 --format=%h%n%ct --abbrev=12
        WORKING_DIRECTORY ${source_dir}
        OUTPUT_VARIABLE head
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
        RESULT_VARIABLE head_status)
      if(head_status EQUAL 0 AND head MATCHES "^([0-9a-f]+)\n([0-9]+)$")
        set(commit ${CMAKE_MATCH_1})
        set(time ${CMAKE_MATCH_2})
      endif()
    endif()
  endif()
  set(${out_var} ${commit} PARENT_SCOPE)
  set(${out_var}_TIME "${time}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  korvantis_git_commit("${SOURCE_DIR}" commit)
  message(STATUS "commit: ${commit}")
endif()
