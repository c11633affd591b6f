# A library of the system, found by pkg-config, as an imported target NAME. pkg-config
# gives some headers as "-isystem DIR", which pkg_check_modules' own target carries as a
# compile option that CMake places elsewhere on the next configure, rebuilding every object
# that uses it: such a directory is made a system include of the target instead.
# Usage: system_package(NAME MODULE... [GLOBAL]): the first MODULE the system has.
function(system_package name)
  set(modules ${ARGN})
  list(REMOVE_ITEM modules GLOBAL)
  pkg_search_module(${name} REQUIRED ${modules})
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
