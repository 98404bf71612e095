# Names the abseil that find_package(absl) has found: its version and its inline namespace.
#
# abseil promises no binary compatibility between releases, and its inline namespace is part of
# every exported symbol that mentions an abseil type, so the library works only with the abseil it
# was compiled against. The build records this name in the package config, and the package config
# compares it with the abseil a consumer finds. Both read it here, the same way.

# Sets `out` to "<version> (inline namespace <name>)" for the abseil found in the caller's scope
# ("unknown version", "no inline namespace" where abseil does not say). The namespace is read from
# absl/base/options.h in the include directories of absl::base.
function(travik_modifier_common_abseil_identity out)
  set(version "${absl_VERSION}")
  if(version STREQUAL "")
    set(version "unknown version")
  endif()
  set(namespace "no inline namespace")
  get_target_property(include_dirs absl::base INTERFACE_INCLUDE_DIRECTORIES)
  foreach(dir IN LISTS include_dirs)
    set(options "${dir}/absl/base/options.h")
    if(EXISTS "${options}")
      file(STRINGS "${options}" use REGEX "^#define ABSL_OPTION_USE_INLINE_NAMESPACE ")
      file(STRINGS "${options}" name REGEX "^#define ABSL_OPTION_INLINE_NAMESPACE_NAME ")
      if(use MATCHES " 1$" AND name MATCHES "NAME ([A-Za-z0-9_]+)")
        set(namespace "inline namespace ${CMAKE_MATCH_1}")
      endif()
      break()
    endif()
  endforeach()
  set(${out} "${version} (${namespace})" PARENT_SCOPE)
endfunction()
