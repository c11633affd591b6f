# The GoogleTest programs of the Windows build: compiled and linked with the posix thread
# model's driver, whose std::mutex GoogleTest needs. They link the project's libraries as
# the win32 model compiled them, which use no thread of the run time.
function(use_posix_thread_model)
  set(launcher ${CMAKE_SOURCE_DIR}/cmake/posix_thread_model.sh ${PROXYSCOUT_POSIX_CXX_COMPILER})
  set_target_properties(${ARGN} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}"
                                           CXX_LINKER_LAUNCHER "${launcher}")
endfunction()
