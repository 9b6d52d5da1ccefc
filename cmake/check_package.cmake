# Installs a Windows build into a scratch folder and checks what the package holds.
#   cmake -DBUILD_DIR=... -DARCH=x64|x86 -DOUT=... -P check_package.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${OUT}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
file(GLOB_RECURSE got RELATIVE ${OUT} ${OUT}/*)
list(SORT got)
set(want "${ARCH}/tarvik.ax;${ARCH}/solmet.ax;${ARCH}/simcam.ax;${ARCH}/tarvik-view.exe;INSTALL.txt;include/tarvik_settings.h;include/solmet.h;include/simcam.h")
list(SORT want)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "package holds '${got}', wanted '${want}'")
endif()
message(STATUS "package: ${got}")
