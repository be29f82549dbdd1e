# Runs one consumer test; see kiln_consumer_test in KilnLibrary.cmake.
function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${step} failed:\n${out}")
  endif()
  message(STATUS "${step}: done")
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run("install" ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix})

# pkg-config sees the installed files only, so a module that the installed
# files require and that the prefix lacks makes the test fail.
set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/${LIBDIR}/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# The programs find the libraries through their run paths alone.
unset(ENV{LD_LIBRARY_PATH})

foreach(cxx ${CXX} ${OTHER_CXX})
  get_filename_component(compiler ${cxx} NAME)
  set(build ${WORK_DIR}/build-${compiler})
  # No build type: no optimisation and no debug information, the quickest to
  # compile.
  run("configure (${compiler})" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${cxx} -DCMAKE_PREFIX_PATH=${prefix}
      -DPKG_CONFIG_EXECUTABLE=${PKG_CONFIG} -DCMAKE_BUILD_TYPE=)
  run("build (${compiler})" ${CMAKE_COMMAND} --build ${build})
  run("run (${compiler})" ${CTEST} --test-dir ${build} --output-on-failure)
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
