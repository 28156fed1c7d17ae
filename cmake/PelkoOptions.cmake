# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
if(PELKO_WERROR)
  add_compile_options(-Werror)
endif()
if(PELKO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
add_compile_definitions(QT_NO_KEYWORDS)

# pelko_add_test(name [WIDGETS] SOURCES... LIBS...): one GoogleTest executable registered
# with ctest. Its main makes a QCoreApplication (a QApplication with WIDGETS) and points the
# XDG folders at a temporary folder, so no test touches the user's settings or data.
function(pelko_add_test name)
  cmake_parse_arguments(T "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_WIDGETS)
    set(main pelko_testmain_widgets)
  else()
    set(main pelko_testmain_core)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${main} Qt6::Test GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE PELKO_FIXTURES_DIR="${PELKO_FIXTURES_DIR}"
                                             PELKO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()

# A fuzz build instruments every library, so the fuzzers see coverage of the code they
# drive and not only of their own entry points.
if(PELKO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
