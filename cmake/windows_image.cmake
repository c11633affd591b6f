# What the shipped Windows program says about itself. Its header: Windows XP SP3 (5.1) as
# the least system and subsystem; no SEH handler table, since it registers none (GCC's
# 32-bit code unwinds by DWARF tables); relocatable, non-executable data, aware of
# terminal servers. Its resources: the project's version and a manifest that runs it as
# the invoking user and declares the systems it was made for, so Windows 8.1 and later
# report their own version to it and apply no compatibility shims.
set(PROXYSCOUT_VERSION_4 ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(PROXYSCOUT_MANIFEST ${CMAKE_BINARY_DIR}/proxyscout.exe.manifest)
configure_file(${PROJECT_SOURCE_DIR}/cmake/proxyscout.exe.manifest.in ${PROXYSCOUT_MANIFEST} @ONLY)

function(proxyscout_windows_image target)
  target_link_options(${target} PRIVATE
    -Wl,--major-os-version,5 -Wl,--minor-os-version,1
    -Wl,--major-subsystem-version,5 -Wl,--minor-subsystem-version,1
    -Wl,--no-seh -Wl,--tsaware -Wl,--dynamicbase -Wl,--nxcompat)
  # What XP SP3 lacks of what the run time's thread code imports, in the program itself.
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/xp_thread_functions_win32.cpp)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/proxyscout.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${PROXYSCOUT_MANIFEST})
endfunction()
