# Compile options every Halvet target shares.
add_library(halvet_options INTERFACE)
target_compile_options(halvet_options INTERFACE -Wall -Wextra -Wpedantic)
if(HALVET_WERROR)
    target_compile_options(halvet_options INTERFACE -Werror)
endif()

# The sanitizers: every program links their runtime, which watches every allocation; the code
# under test (the core, the application, the fuzz targets) is compiled with their checks. Only a
# target that links halvet_sanitized is instrumented: the tests' own code is not, which takes a
# third off the time to build them.
add_library(halvet_sanitized INTERFACE)
if(HALVET_SANITIZE)
    target_compile_options(halvet_sanitized INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(halvet_options INTERFACE -fsanitize=address,undefined)
endif()
