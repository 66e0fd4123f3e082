# Makes the packages once for the package tests:
#   cmake -DCPACK=cpack -DCONFIG=CPackConfig.cmake -DOUT=folder -P MakePackages.cmake
# Without the Debian tools nothing is made, and the tests say why they skip.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message(STATUS "dpkg-deb or dpkg-shlibdeps is missing: no packages made")
  return()
endif()
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -B "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${result}")
endif()
