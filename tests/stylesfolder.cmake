cmake_minimum_required(VERSION 3.25)
# Fails when the folder STYLES holds anything but style files (.qfsp, the
# built-in ones and the user's) and default.jpg, or lacks default.jpg.
file(GLOB entries RELATIVE ${STYLES} ${STYLES}/*)
if(NOT "default.jpg" IN_LIST entries)
  message(FATAL_ERROR "${STYLES} has no default.jpg")
endif()
foreach(entry ${entries})
  if(NOT entry STREQUAL "default.jpg" AND NOT entry MATCHES "\\.qfsp$")
    message(FATAL_ERROR "${STYLES} holds ${entry}, which is no style file")
  endif()
endforeach()
