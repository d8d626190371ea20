# vl_folder(<target> [DEPS <targets...>])
#
# Makes the folder of the calling CMakeLists.txt one static library of every
# *.cpp in it, and, when it has tests/*_test.cpp, one GoogleTest executable
# <target>_tests registered with CTest.
# GCC 12 reports false overlaps (-Wrestrict) inside the standard library's
# string code once it inlines at -O2; the warning says nothing of our code.
set(VL_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VL_WARNINGS -Wno-restrict)
endif()

function(vl_folder name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    target_compile_options(${name} PRIVATE ${VL_WARNINGS})
    if(VL_FUZZ_COVERAGE)
      # The fuzzer steers by the coverage of the code it reaches, which is
      # almost all in the libraries; whatever links them gets the coverage
      # runtime's hooks.
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
      target_link_options(${name} INTERFACE -fsanitize=fuzzer-no-link)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests AND BUILD_TESTING)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest_main GTest::gmock)
    target_compile_options(${name}_tests PRIVATE ${VL_WARNINGS})
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
