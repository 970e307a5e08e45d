# kx_gtest(NAME SOURCES a.cpp ... LIBS lib ...): a GoogleTest program registered with CTest.
# kx_qttest(NAME [X11] SOURCES ... LIBS ...): a Qt Test program, run on the offscreen platform.
# Both link the shared test support (tests/support: temporary folders, files, peer tools, the
# environment guard, unprivileged children).
function(kx_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kx_test_support GTest::gtest GTest::gmock
                                              GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  # The source folder, for fixtures, also when a test program is started by hand.
  target_compile_definitions(${name} PRIVATE KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KESTRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# With X11 the test runs on a real X server started by xvfb-run (platform xcb); without
# xvfb-run the test is still registered and fails, saying what is missing.
function(kx_qttest name)
  cmake_parse_arguments(ARG "X11" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kx_test_support Qt6::Test Qt6::Widgets)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  # The source folder, for fixtures, also when a test program is started by hand.
  target_compile_definitions(${name} PRIVATE KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT ARG_X11)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KESTRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    return()
  endif()
  find_program(KX_XVFB_RUN xvfb-run)
  if(KX_XVFB_RUN)
    add_test(NAME ${name} COMMAND ${KX_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                                  $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND sh -c
             "echo '${name} needs xvfb-run: scripts/install-deps test installs it' >&2; exit 1")
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;KESTRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
