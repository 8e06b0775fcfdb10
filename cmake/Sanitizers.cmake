# HALVORIX_SANITIZE picks the sanitizer build:
#   address  AddressSanitizer (with LeakSanitizer) and the undefined-behaviour checks, float-to-integer
#            overflow among them: GCC's -fsanitize=undefined leaves that one out, so it is named on its own;
#   thread   ThreadSanitizer, which cannot share a build with AddressSanitizer;
#   OFF      none.
# ON stands for address, as the option was once a switch.
string(TOLOWER "${HALVORIX_SANITIZE}" halvorix_sanitize)
# The tests' deadlines (and ctest's limits) are multiplied by halvorix_test_time_factor: ThreadSanitizer runs our
# code five to fifteen times slower, AddressSanitizer's timing is the one the deadlines were set for.
set(halvorix_test_time_factor 1)
if(halvorix_sanitize MATCHES "^(on|yes|true|1|address)$")
    set(halvorix_sanitizers address,undefined,float-cast-overflow)
elseif(halvorix_sanitize STREQUAL "thread")
    set(halvorix_sanitizers thread)
    set(halvorix_test_time_factor 4)
elseif(halvorix_sanitize MATCHES "^(off|no|false|0|)$")
    set(halvorix_sanitizers "")
else()
    message(FATAL_ERROR "HALVORIX_SANITIZE must be OFF, address or thread, not '${HALVORIX_SANITIZE}'")
endif()

if(halvorix_sanitizers)
    # Frame pointers give the sanitizers' fast unwinder whole stacks of our code.
    add_compile_options(-fsanitize=${halvorix_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${halvorix_sanitizers})
    # GCC's reports need the functions, files, lines and inlined frames of a stack, not the local variables: -g1
    # keeps those (with the same names in a report as -g) and compiles a file in about 60% of -g's time. Clang's
    # line tables alone name inlined frames without their class, which the suppressions match, and gain little.
    set(halvorix_stack_debug_info -g)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set(halvorix_stack_debug_info -g1)
    endif()
    # -O1, as the sanitizers' own documentation advises: it compiles in about two thirds of -O2's time, and
    # compiling is most of the test command on a two-core machine.
    foreach(language C CXX)
        string(REPLACE "-O2" "-O1" CMAKE_${language}_FLAGS_RELWITHDEBINFO "${CMAKE_${language}_FLAGS_RELWITHDEBINFO}")
        string(REGEX REPLACE "(^| )-g( |$)" "\\1${halvorix_stack_debug_info}\\2" CMAKE_${language}_FLAGS_RELWITHDEBINFO
            "${CMAKE_${language}_FLAGS_RELWITHDEBINFO}")
    endforeach()
    # LLVM's linker links the instrumented programs with their debug information several times faster.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        string(REGEX MATCH "^[0-9]+" clang_major "${CMAKE_CXX_COMPILER_VERSION}")
        add_link_options(-fuse-ld=lld-${clang_major})
    endif()
endif()

# The environment of the tools the build itself runs (the codec registration, the branding file): their tests check
# them under the sanitizers; while they build, what Qt keeps until exit and the races inside Qt's own thread pool
# (which only the tests' report filter can tell apart) are no fault of what they write.
set(HALVORIX_BUILD_TOOL_ENVIRONMENT ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0)
