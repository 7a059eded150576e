# Warnings and sanitizer flags shared by every target of the project.
function(gamestart_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(GAMESTART_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # ASan's instrumentation defeats GCC's flow analysis: it reports uninitialized reads inside
  # libstdc++ itself (std::regex). The plain build keeps the warning.
  if(GAMESTART_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

if(GAMESTART_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(GAMESTART_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(GAMESTART_SANITIZE STREQUAL "fuzzer")
  # clang only: coverage for libFuzzer in every target; the fuzz targets link the fuzzer itself.
  # clang 14 cannot emit the function check's prologue for split coroutines: leave that one check out.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT GAMESTART_SANITIZE STREQUAL "")
  message(FATAL_ERROR "GAMESTART_SANITIZE must be address, thread, fuzzer or empty")
endif()
