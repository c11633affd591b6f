# A library of the system, found by pkg-config, as an imported target NAME. pkg-config
# gives some headers as "-isystem DIR", which pkg_check_modules' own target carries as a
# compile option that CMake places elsewhere on the next configure, rebuilding every object
# that uses it: such a directory is made a system include of the target instead.
# Usage: system_package(NAME MODULE [GLOBAL])
function(system_package name module)
  pkg_check_modules(${name} REQUIRED ${module})
  set(includes ${${name}_INCLUDE_DIRS})
  set(options)
  set(next_is_include FALSE)
  foreach(flag IN LISTS ${name}_CFLAGS_OTHER)
    if(next_is_include)
      list(APPEND includes ${flag})
      set(next_is_include FALSE)
    elseif(flag STREQUAL "-isystem")
      set(next_is_include TRUE)
    else()
      list(APPEND options ${flag})
    endif()
  endforeach()
  if("GLOBAL" IN_LIST ARGN)
    add_library(${name} INTERFACE IMPORTED GLOBAL)
  else()
    add_library(${name} INTERFACE IMPORTED)
  endif()
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_COMPILE_OPTIONS "${options}"
    INTERFACE_LINK_LIBRARIES "${${name}_LINK_LIBRARIES}")
endfunction()
