# Writes and installs travik-modifier-common.pc for builds that do not use CMake (Meson, Make), in
# ${CMAKE_INSTALL_LIBDIR}/pkgconfig beside the CMake package.
#
# The paths are relative to the file's own place (${pcfiledir}), so the install can be moved and
# `cmake --install --prefix` may choose another prefix than the one configured.

# abseil parts named by the public headers go in Requires, pinned to the version the library was
# built with; those only the sources use go in Requires.private, for static linking.
set(pc_public_abseil absl_base absl_fixed_array absl_function_ref absl_inlined_vector absl_span)
set(pc_private_abseil absl_flat_hash_map absl_flat_hash_set absl_strings)
set(pc_requires "")
set(pc_requires_private "")
foreach(module IN LISTS pc_public_abseil pc_private_abseil)
  set(entry "${module}")
  if(absl_VERSION)
    string(APPEND entry " = ${absl_VERSION}")
  endif()
  if(module IN_LIST pc_public_abseil)
    list(APPEND pc_requires "${entry}")
  else()
    list(APPEND pc_requires_private "${entry}")
  endif()
endforeach()
list(JOIN pc_requires ", " pc_requires)
list(JOIN pc_requires_private ", " pc_requires_private)

# The public headers derive from the framework's types: clients link its libraries directly. The
# stand-in installs beside the library; an installed framework is named by its own files.
if(Quandrel_FOUND)
  set(pc_framework_libs "$<TARGET_LINKER_FILE:Quandrel::mesh> $<TARGET_LINKER_FILE:Quandrel::basic>")
  set(pc_cflags " -I$<JOIN:$<TARGET_PROPERTY:Quandrel::basic,INTERFACE_INCLUDE_DIRECTORIES>, -I>")
else()
  set(pc_framework_libs "-lquandrel_mesh -lquandrel_basic")
  set(pc_cflags "")
endif()
if(NOT modifier_common_shared)
  string(APPEND pc_cflags " -DMODIFIER_COMMON_STATIC_DEFINE")
endif()

set(pc_destination "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${pc_destination}")
  set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH pc_up "/root/${pc_destination}" "/root")
  string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
  set(pc_prefix "\${pcfiledir}/${pc_up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  string(TOLOWER "${dir}" name)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(pc_${name} "${CMAKE_INSTALL_${dir}}")
  else()
    set(pc_${name} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()

configure_file(cmake/travik-modifier-common.pc.in
  ${PROJECT_BINARY_DIR}/travik-modifier-common.pc.configured @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/travik-modifier-common.pc
  INPUT ${PROJECT_BINARY_DIR}/travik-modifier-common.pc.configured)
install(FILES ${PROJECT_BINARY_DIR}/travik-modifier-common.pc DESTINATION ${pc_destination})
