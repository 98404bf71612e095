# Builds the library in SOURCE_DIR as a directory of the parent project in PARENT_SOURCE_DIR, which
# sets neither a build type nor BUILD_SHARED_LIBS, in three configurations under WORK_DIR:
#   1. nothing given: the library is shared and the parent's cache gains neither setting; the
#      client is built and run;
#   2. BUILD_SHARED_LIBS=OFF given to the parent: the library follows it, and leaves it OFF;
#   3. MODIFIER_COMMON_SHARED=OFF given: the library alone is static.
# The library is built once, in the first: a build at the parent's (empty) build type takes
# minutes on a busy machine.
# The parent itself fails to configure when the library changed a setting or is of the wrong type.
file(REMOVE_RECURSE ${WORK_DIR})
# Only what a step passes on its command line may set the build type or lead to a package.
unset(ENV{CMAKE_BUILD_TYPE})
unset(ENV{CMAKE_PREFIX_PATH})

# Runs the command and fails the test, naming `step`, unless it succeeds.
function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${step}: failed (${result}): ${ARGN}")
  endif()
endfunction()

# Configures the parent in WORK_DIR/<name> with the extra arguments, the library expected to be of
# `type`.
function(configure_parent name type)
  run(${name} ${CMAKE_COMMAND} -S ${PARENT_SOURCE_DIR} -B ${WORK_DIR}/${name} -G ${GENERATOR} ${ARGN}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    -DMODIFIER_COMMON_SOURCE_DIR=${SOURCE_DIR} -DEXPECTED_TYPE=${type})
endfunction()

# 1. The parent's own check compares its settings before and after the library's directory; this
#    one reads its cache from outside, where a FORCEd or cached default would show.
configure_parent(by-default SHARED_LIBRARY)
file(STRINGS ${WORK_DIR}/by-default/CMakeCache.txt settings REGEX "^(CMAKE_BUILD_TYPE|BUILD_SHARED_LIBS):")
if(NOT settings STREQUAL "CMAKE_BUILD_TYPE:STRING=")
  message(FATAL_ERROR "by-default: the parent's cache holds ${settings}, not an empty CMAKE_BUILD_TYPE alone")
endif()
run(by-default ${CMAKE_COMMAND} --build ${WORK_DIR}/by-default)
run(by-default ${WORK_DIR}/by-default/consumer)

# 2.
configure_parent(parent-static STATIC_LIBRARY -DBUILD_SHARED_LIBS=OFF)

# 3.
configure_parent(library-static STATIC_LIBRARY -DMODIFIER_COMMON_SHARED=OFF)
