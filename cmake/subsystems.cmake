# Helpers shared by every subsystem, test suite and benchmark folder.

# Warnings for our own targets only; third-party headers come in as system includes.
function(zt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  # GCC 12 at -O3 reports impossible overlaps in inlined std::string copies (a false positive of that
  # release, fixed in 13); the Release build would otherwise never be warning-free.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# Under the sanitizers, test and benchmark programs compile at -Og: at -O2 the instrumented GoogleTest
# files took two to three times as long, and they are most of the build. The libraries under test keep the
# configuration's optimization, and every sanitizer check stays in.
function(zt_sanitized_program_optimization target)
  if(ZT_SANITIZE)
    target_compile_options(${target} PRIVATE -Og)
  endif()
endfunction()

# zt_subsystem(<name> SOURCES <files...> PUBLIC_HEADERS <headers...> [PUBLIC_DEPS <targets...>]
#              [PRIVATE_DEPS <targets...>])
# Makes the static library zt_<name>. Sources include each other as "<subsystem>/<file>.h". PUBLIC_HEADERS
# (relative to the folder) are what other subsystems may include: <name>.h first, the table of contents, then
# the few widely used headers beside it. A dependency is PUBLIC only when a public header includes its headers.
# The include-rules test checks all three against the sources.
function(zt_subsystem name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_HEADERS;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT "${name}.h" IN_LIST ARG_PUBLIC_HEADERS)
    message(FATAL_ERROR "zt_subsystem(${name}): PUBLIC_HEADERS must name ${name}.h")
  endif()
  if(NOT name IN_LIST ZT_LAYER_ORDER)
    message(FATAL_ERROR "zt_subsystem(${name}): add ${name} to ZT_LAYER_ORDER in the top-level CMakeLists.txt")
  endif()
  add_library(zt_${name} STATIC ${ARG_SOURCES})
  target_include_directories(zt_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zt_${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  zt_warnings(zt_${name})
  list(TRANSFORM ARG_PUBLIC_HEADERS PREPEND "${name}/")
  set_property(GLOBAL APPEND PROPERTY ZT_SUBSYSTEMS ${name})
  set_property(GLOBAL PROPERTY ZT_SUBSYSTEM_${name}_PUBLIC_HEADERS ${ARG_PUBLIC_HEADERS})
  set_property(GLOBAL PROPERTY ZT_SUBSYSTEM_${name}_PUBLIC_DEPS ${ARG_PUBLIC_DEPS})
  set_property(GLOBAL PROPERTY ZT_SUBSYSTEM_${name}_PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
endfunction()

# Writes the layer order, then each subsystem's public headers and its dependencies on other subsystems, one
# fact a line, for the include-rules test. Libraries made in a subsystem's folder outside zt_subsystem
# (zt_<name>_<part>) count as that subsystem; other targets (packages, threads) are not subsystems.
function(zt_write_subsystem_manifest file)
  get_property(subsystems GLOBAL PROPERTY ZT_SUBSYSTEMS)
  string(JOIN " " order ${ZT_LAYER_ORDER})
  set(text "order ${order}\n")
  foreach(name IN LISTS subsystems)
    get_property(headers GLOBAL PROPERTY ZT_SUBSYSTEM_${name}_PUBLIC_HEADERS)
    string(JOIN " " headers ${headers})
    string(APPEND text "public ${name} ${headers}\n")
    foreach(visibility PUBLIC PRIVATE)
      get_property(deps GLOBAL PROPERTY ZT_SUBSYSTEM_${name}_${visibility}_DEPS)
      foreach(dep IN LISTS deps)
        foreach(other IN LISTS subsystems)
          if(dep STREQUAL "zt_${other}" AND NOT other STREQUAL name)
            string(APPEND text "dep ${name} ${other} ${visibility}\n")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

# zt_test_suite(<name> [NO_RUNTIME] SOURCES <files...> [DEPS <targets...>])
# One GoogleTest executable per subsystem, registered with CTest. Its tests run inside a runtime, unless
# NO_RUNTIME says the suite tests code that does not link the core (the platform layer, the ZTIR reader).
function(zt_test_suite name)
  cmake_parse_arguments(ARG "NO_RUNTIME" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_NO_RUNTIME)
    list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/tests/runtime_environment.cpp)
  endif()
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name}_tests PRIVATE ZT_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  zt_warnings(${name}_tests)
  zt_sanitized_program_optimization(${name}_tests)
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
endfunction()

# zt_benchmark(<name> SOURCES <files...> [DEPS <targets...>])
function(zt_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_bench ${ARG_SOURCES})
  target_link_libraries(${name}_bench PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  zt_warnings(${name}_bench)
  zt_sanitized_program_optimization(${name}_bench)
endfunction()

# zt_fetch_lavapipe(<folder>)
# Pixel tests draw through Mesa's software Vulkan driver (lavapipe), newer than the distribution's, which
# scripts/fetch-lavapipe.sh unpacks into <folder> (the script does nothing when it is already there; the
# option ZT_FETCH_LAVAPIPE=OFF keeps it from running at all). Sets ZT_LAVAPIPE_ICD (the driver manifest, empty
# without the driver), ZT_LAVAPIPE_LIBRARY_PATH (libraries unpacked beside the driver, usually empty) and
# ZT_LAVAPIPE_RUNTIME_DIR (a private 0700 XDG_RUNTIME_DIR) in the caller's scope. A failed fetch (no network)
# is a warning, not an error: the pixel tests then skip, or fail under CI=true.
function(zt_fetch_lavapipe folder)
  set(manifest ${folder}/lavapipe.txt)
  if(ZT_FETCH_LAVAPIPE)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-lavapipe.sh ${folder}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    string(STRIP "${output}" output)
    message(STATUS "${output}")
    if(NOT status EQUAL 0)
      message(WARNING "${errors}Without lavapipe the pixel tests skip (and fail under CI=true).")
    endif()
  endif()
  set(lines "")
  if(EXISTS ${manifest})
    file(STRINGS ${manifest} lines)
  endif()
  foreach(key ICD LIBRARY_PATH)
    set(line ${lines})
    list(FILTER line INCLUDE REGEX "^${key}=")
    string(REGEX REPLACE "^${key}=" "" ${key} "${line}")
  endforeach()
  if(NOT EXISTS "${ICD}")
    set(ICD "")
  endif()
  set(runtime_dir ${CMAKE_BINARY_DIR}/xdg-runtime)
  file(MAKE_DIRECTORY ${runtime_dir})
  file(CHMOD ${runtime_dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(ZT_LAVAPIPE_ICD "${ICD}" PARENT_SCOPE)
  set(ZT_LAVAPIPE_LIBRARY_PATH "${LIBRARY_PATH}" PARENT_SCOPE)
  set(ZT_LAVAPIPE_RUNTIME_DIR ${runtime_dir} PARENT_SCOPE)
endfunction()

# zt_use_lavapipe([TESTS <ctest names...>] [SUITE <suite>])
# Runs the tests on lavapipe: VK_DRIVER_FILES names its manifest, XDG_RUNTIME_DIR is private to the build tree,
# LP_NUM_THREADS=2 keeps its rasterizer within the build's share of cores, and ZT_LAVAPIPE=1 says the driver
# is there (0: it is not; tests/gfx_pixel_support.h and .py then skip or fail). TESTS are tests made with
# add_test (a skipping script exits 77); SUITE is a zt_test_suite of this folder, named after it is defined:
# its tests are discovered at build time, so their environment is set where CTest reads them.
function(zt_use_lavapipe)
  cmake_parse_arguments(ARG "" "SUITE" "TESTS" ${ARGN})
  set(env XDG_RUNTIME_DIR=${ZT_LAVAPIPE_RUNTIME_DIR} LP_NUM_THREADS=2)
  set(env_modification "")
  if(ZT_LAVAPIPE_ICD)
    list(APPEND env ZT_LAVAPIPE=1 VK_DRIVER_FILES=${ZT_LAVAPIPE_ICD})
    if(ZT_LAVAPIPE_LIBRARY_PATH)
      set(env_modification LD_LIBRARY_PATH=path_list_prepend:${ZT_LAVAPIPE_LIBRARY_PATH})
    endif()
  else()
    list(APPEND env ZT_LAVAPIPE=0)
  endif()
  if(ARG_TESTS)
    set_tests_properties(${ARG_TESTS} PROPERTIES ENVIRONMENT "${env}" ENVIRONMENT_MODIFICATION
                         "${env_modification}" SKIP_RETURN_CODE 77)
  endif()
  if(ARG_SUITE)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${ARG_SUITE}_lavapipe.cmake)
    file(WRITE ${script}
         "foreach(test IN LISTS ${ARG_SUITE}_tests_TESTS)\n"
         "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT [==[${env}]==]\n"
         "                       ENVIRONMENT_MODIFICATION [==[${env_modification}]==])\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()
