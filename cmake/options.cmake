# Build options in one place: tests, benchmarks, sanitizers, fuzzing, ccache.

option(DARIDU_BUILD_TESTS "Build the test suite" ON)
option(DARIDU_BUILD_BENCH "Build the benchmarks" OFF)
option(DARIDU_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(DARIDU_TSAN "Build with ThreadSanitizer" OFF)
option(DARIDU_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(DARIDU_WITH_EDS "Calendars, tasks and contacts through Evolution Data Server" ON)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(DARIDU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(DARIDU_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(DARIDU_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The desktop app (Qt 6). Left out of the sanitizer and fuzzing builds: Qt itself is not
# instrumented, and its view logic is tested there through daridu_ui_model.
if(DARIDU_SANITIZE OR DARIDU_TSAN OR DARIDU_FUZZ)
  set(DARIDU_BUILD_UI_DEFAULT OFF)
else()
  set(DARIDU_BUILD_UI_DEFAULT ON)
endif()
option(DARIDU_BUILD_UI "Build the desktop app tavrin-daridu (Qt 6)" ${DARIDU_BUILD_UI_DEFAULT})
