cmake_minimum_required(VERSION 3.25)
# Runs the generator TOOL into the empty folder SCRATCH and fails unless it
# writes exactly the files of the folder COMMITTED whose names match one of
# the comma-separated patterns FILES, each with the same bytes.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${TOOL} ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} ${SCRATCH} failed: ${status}")
endif()

string(REPLACE "," ";" patterns "${FILES}")
list(TRANSFORM patterns PREPEND "${COMMITTED}/")
file(GLOB committed RELATIVE ${COMMITTED} ${patterns})
file(GLOB written RELATIVE ${SCRATCH} ${SCRATCH}/*)
if(NOT committed)
  message(FATAL_ERROR "no file of ${COMMITTED} matches ${FILES}")
endif()
if(NOT written STREQUAL committed)
  message(FATAL_ERROR "${TOOL} writes [${written}], but the committed files are [${committed}]")
endif()

foreach(name ${written})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${name} ${COMMITTED}/${name}
                  RESULT_VARIABLE differs)
  if(differs)
    list(APPEND changed ${name})
  endif()
endforeach()
if(changed)
  message(FATAL_ERROR "${TOOL} writes other bytes than ${COMMITTED} holds in: ${changed}")
endif()
