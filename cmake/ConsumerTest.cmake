# Runs one consumer test; see kiln_consumer_test in KilnLibrary.cmake.
function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${step} failed:\n${out}")
  endif()
  message(STATUS "${step}: done")
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
run("install" ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix})

# pkg-config sees the installed files only, so a module that the installed
# files require and that the prefix lacks makes the test fail.
set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/${LIBDIR}/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

run("configure" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix}
    -DPKG_CONFIG_EXECUTABLE=${PKG_CONFIG} -DCMAKE_BUILD_TYPE=Debug)
run("build" ${CMAKE_COMMAND} --build ${build})
set(ENV{LD_LIBRARY_PATH} "${prefix}/${LIBDIR}")
run("run" ${CTEST} --test-dir ${build} --output-on-failure)
file(REMOVE_RECURSE ${WORK_DIR})
