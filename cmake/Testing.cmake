# halvorix_add_qtest(NAME name SOURCES files... LIBRARIES targets... [RESOURCE_LOCK locks...] [ENVIRONMENT vars...]
#                    [LAUNCHER command...] [LABELS labels...])
# One QtTest program per test; widgets run on the offscreen platform unless the
# test sets QT_QPA_PLATFORM itself, and every test gets a private registry, codec driver folder and record volume.
# LAUNCHER runs the test inside another command (dbus-run-session --, xvfb-run -a).
# LABELS puts the test in CTest labels (ctest -L label); target tests_<label> builds
# just the tests of that label and what they run. Label `threads` marks tests whose
# worker threads the ThreadSanitizer build checks.
# halvorix_sanitizer_runner(OUT): the command every test program runs inside. Under ThreadSanitizer that is tsanrun,
# which fails it for every report but a race between two of Qt's own unnamed internals, and under AddressSanitizer
# asanrun, which fails it for every leak but libdbus's own (each script says why).
function(halvorix_sanitizer_runner out)
    set(runner "")
    if(halvorix_sanitizers STREQUAL "thread")
        set(runner ${PROJECT_SOURCE_DIR}/tests/support/sanitizers/tsanrun)
    elseif(halvorix_sanitizers MATCHES "address")
        set(runner ${PROJECT_SOURCE_DIR}/tests/support/sanitizers/asanrun)
    endif()
    set(${out} ${runner} PARENT_SCOPE)
endfunction()

function(halvorix_add_qtest)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBRARIES;RESOURCE_LOCK;ENVIRONMENT;LAUNCHER;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBRARIES})
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    halvorix_sanitizer_runner(runner)
    add_test(NAME ${T_NAME} COMMAND ${runner} ${T_LAUNCHER} $<TARGET_FILE:${T_NAME}>)
    set(env
        QT_QPA_PLATFORM=offscreen
        HALVORIX_USER_HIVE=${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.hive/user
        HALVORIX_MACHINE_HIVE=${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.hive/machine
        # Programs that record list only this folder as a volume, and only once a test makes it.
        HALVORIX_RECORD_ROOTS=${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.records
        HALVORIX_DRIVER_FOLDER=${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.hive/drivers
        # Every deadline inside the tests is scaled by this factor (tests/support/deadline.h).
        HALVORIX_TEST_TIME_FACTOR=${halvorix_test_time_factor}
        ${T_ENVIRONMENT})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # The limit only stops a hung test; it grows with the deadlines inside.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${halvorix_test_time_factor}")
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
    if(T_RESOURCE_LOCK)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
        foreach(label IN LISTS T_LABELS)
            if(NOT TARGET tests_${label})
                add_custom_target(tests_${label})
            endif()
            add_dependencies(tests_${label} ${T_NAME})
        endforeach()
    endif()
endfunction()
