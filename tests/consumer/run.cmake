# Installs the build in BUILD_DIR into a fresh prefix and uses it as other projects do:
#   1. the consumer project in CONSUMER_SOURCE_DIR, given nothing but TravikModifierCommon_DIR;
#   2. the same, given nothing but CMAKE_PREFIX_PATH;
#   3. the consumer program compiled with the flags `pkg-config --cflags --libs` gives;
#   4. the package found with another abseil, which it must refuse in one line naming both;
#   5. the library's own tree in SOURCE_DIR configured alone, GoogleTest and OpenMesh hidden.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(package_dir ${prefix}/${LIBDIR}/cmake/TravikModifierCommon)
# Only what a step passes on its command line may lead to the package.
unset(ENV{CMAKE_PREFIX_PATH})
unset(ENV{PKG_CONFIG_PATH})

# Runs the command and fails the test unless it succeeds.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()

# Runs the command, sets `result` and `output` (stdout and stderr, whitespace runs made one space,
# since CMake wraps the messages it prints) in the caller's scope.
function(capture)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE text)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  set(result ${code} PARENT_SCOPE)
  set(output "${text}" PARENT_SCOPE)
endfunction()

# Fails the test unless `output` holds `text` (`expected` TRUE) or does not (FALSE).
function(expect_output expected text step)
  string(FIND "${output}" "${text}" at)
  if(expected AND at EQUAL -1)
    message(FATAL_ERROR "${step}: \"${text}\" missing from the output:\n${output}")
  elseif(NOT expected AND NOT at EQUAL -1)
    message(FATAL_ERROR "${step}: unexpected \"${text}\" in the output:\n${output}")
  endif()
endfunction()

# Configures, builds and runs the consumer project in WORK_DIR/<name> with the extra arguments.
function(build_consumer name)
  set(build ${WORK_DIR}/${name})
  run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${build} -G ${GENERATOR} ${ARGN}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
  run(${CMAKE_COMMAND} --build ${build})
  run(${build}/consumer)
  run(${build}/consumer_simplify)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# 1. The framework stand-in installed beside the package is found from the package's own prefix.
build_consumer(by-package-dir -DTravikModifierCommon_DIR=${package_dir})
file(STRINGS ${WORK_DIR}/by-package-dir/CMakeCache.txt framework_dir REGEX "^Quandrel_DIR:")
string(FIND "${framework_dir}" "${prefix}/" at)
if(NOT at GREATER -1)
  message(FATAL_ERROR "the framework was not found in the package's prefix: ${framework_dir}")
endif()

# 2.
build_consumer(by-prefix-path -DCMAKE_PREFIX_PATH=${prefix})

# 3. The file names the abseil modules that the installed public headers include.
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found: the package's .pc file can't be checked (Debian: pkg-config)")
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs travik-modifier-common
  RESULT_VARIABLE result OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags --libs travik-modifier-common failed (${result})")
endif()
execute_process(COMMAND ${PKG_CONFIG} --print-requires travik-modifier-common
  OUTPUT_VARIABLE requires)
file(GLOB headers ${prefix}/include/modifier_common/*.h)
foreach(header IN LISTS headers)
  file(STRINGS ${header} includes REGEX "^#include \"absl/")
  foreach(line IN LISTS includes)
    # absl/container/X.h and absl/types/X.h are module absl_X; the rest, absl/DIR/... is absl_DIR.
    if(line MATCHES "absl/(container|types)/([a-z_]+)\\.h")
      set(module absl_${CMAKE_MATCH_2})
    elseif(line MATCHES "absl/([a-z_]+)/")
      set(module absl_${CMAKE_MATCH_1})
    endif()
    if(NOT requires MATCHES "(^|\n)${module}( |\n|$)")
      message(FATAL_ERROR "travik-modifier-common.pc does not require ${module}, which ${header} includes; it requires:\n${requires}")
    endif()
  endforeach()
endforeach()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
file(MAKE_DIRECTORY ${WORK_DIR}/pkg-config)
run(${CXX_COMPILER} -std=c++17 ${cxx_flags} ${CONSUMER_SOURCE_DIR}/main.cpp
  -o ${WORK_DIR}/pkg-config/consumer ${pc_flags} -Wl,-rpath,${prefix}/${LIBDIR})
run(${WORK_DIR}/pkg-config/consumer)

# 4. Another abseil: a package that says it is version 20990101 with the inline namespace of that
#    release. The package must not be found, and say why in one line naming both abseils.
set(other ${WORK_DIR}/other-abseil)
file(WRITE ${other}/include/absl/base/options.h
  "#define ABSL_OPTION_USE_INLINE_NAMESPACE 1\n#define ABSL_OPTION_INLINE_NAMESPACE_NAME lts_20990101\n")
file(WRITE ${other}/lib/cmake/absl/abslConfigVersion.cmake
  "set(PACKAGE_VERSION 20990101)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
file(WRITE ${other}/lib/cmake/absl/abslConfig.cmake
  "add_library(absl::base INTERFACE IMPORTED)\nset_target_properties(absl::base PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${other}/include)\n")
capture(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${WORK_DIR}/other-abseil-build -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DTravikModifierCommon_DIR=${package_dir} -Dabsl_DIR=${other}/lib/cmake/absl)
if(result EQUAL 0)
  message(FATAL_ERROR "the package was found with another abseil:\n${output}")
endif()
expect_output(TRUE "built with abseil ${ABSEIL}, but found abseil 20990101 (inline namespace lts_20990101)" "another abseil")

# 5. A plain configure of the library alone succeeds, saying once that the tests are skipped; then
#    BUILD_TESTING=OFF is honoured, and examples and benchmarks asked for are skipped, each in one
#    line naming what is missing.
set(alone ${WORK_DIR}/library-alone)
set(hidden -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenMesh=ON)
capture(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${alone} -G ${GENERATOR} ${hidden}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the library alone does not configure:\n${output}")
endif()
expect_output(TRUE "TravikModifierCommon: tests skipped: GoogleTest and GoogleMock not found" "library alone")
capture(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${alone} ${hidden} -DBUILD_TESTING=OFF
  -DMODIFIER_COMMON_BUILD_EXAMPLES=ON -DMODIFIER_COMMON_BUILD_BENCHMARKS=ON)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the library alone, examples and benchmarks asked for, does not configure:\n${output}")
endif()
expect_output(FALSE "tests skipped" "BUILD_TESTING=OFF")
expect_output(FALSE "not used by the project" "BUILD_TESTING=OFF")
expect_output(TRUE "TravikModifierCommon: examples skipped: OpenMesh not found" "examples asked for")
if(NOT output MATCHES "TravikModifierCommon: benchmarks skipped: [^(]*OpenMesh[^(]* not found")
  message(FATAL_ERROR "benchmarks asked for: no line saying they are skipped for OpenMesh:\n${output}")
endif()
