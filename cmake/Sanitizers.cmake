# HALVORIX_SANITIZE picks the sanitizer build:
#   address  AddressSanitizer (with LeakSanitizer) and the undefined-behaviour checks, float-to-integer
#            overflow among them: GCC's -fsanitize=undefined leaves that one out, so it is named on its own;
#   thread   ThreadSanitizer, which cannot share a build with AddressSanitizer;
#   OFF      none.
# ON stands for address, as the option was once a switch.
string(TOLOWER "${HALVORIX_SANITIZE}" halvorix_sanitize)
if(halvorix_sanitize MATCHES "^(on|yes|true|1|address)$")
    set(halvorix_sanitizers address,undefined,float-cast-overflow)
elseif(halvorix_sanitize STREQUAL "thread")
    set(halvorix_sanitizers thread)
elseif(halvorix_sanitize MATCHES "^(off|no|false|0|)$")
    set(halvorix_sanitizers "")
else()
    message(FATAL_ERROR "HALVORIX_SANITIZE must be OFF, address or thread, not '${HALVORIX_SANITIZE}'")
endif()

if(halvorix_sanitizers)
    # Frame pointers give the sanitizers' fast unwinder whole stacks of our code.
    add_compile_options(-fsanitize=${halvorix_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${halvorix_sanitizers})
endif()
