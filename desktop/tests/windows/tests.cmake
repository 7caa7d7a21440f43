# A new dependency folder replaces the old one in a build folder's cache.
if(TAVIMORO_DEPS_PREFIX)
  add_test(NAME WindowsBuild.ANewDependencyFolderReplacesTheOldOne
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/deps_folder_change.sh ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR} ${TAVIMORO_DEPS_PREFIX})
  set_tests_properties(WindowsBuild.ANewDependencyFolderReplacesTheOldOne PROPERTIES TIMEOUT 300)
endif()

# The Windows program's real-window test under Wine and Xvfb (the installer's is in
# desktop/packaging/windows). It
# compares with the Linux build of the same source (TAVIMORO_LINUX_PROGRAM, by default build/ of the
# source folder, as ./dev.sh test makes it) and is skipped without one.
set(TAVIMORO_LINUX_PROGRAM ${CMAKE_SOURCE_DIR}/build/bin/tavimoro CACHE FILEPATH
  "The Linux build's tavimoro, for the Windows window test to compare with")
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
find_program(IMPORT import)
if(NOT (TAVIMORO_WINE AND XVFB AND XDOTOOL AND IMPORT AND TARGET tavimoro))
  return()
endif()
set(windows_tests ${CMAKE_CURRENT_LIST_DIR})
add_test(NAME WindowsWindow.DotsSaveAndExitAsOnLinux
  COMMAND ${windows_tests}/window_wine.sh $<TARGET_FILE:tavimoro> ${TAVIMORO_LINUX_PROGRAM})
set_tests_properties(WindowsWindow.DotsSaveAndExitAsOnLinux PROPERTIES TIMEOUT 400 RESOURCE_LOCK gui
  SKIP_RETURN_CODE 77 ENVIRONMENT "GUI_ARTIFACTS_DIR=${CMAKE_BINARY_DIR}/artifacts")
