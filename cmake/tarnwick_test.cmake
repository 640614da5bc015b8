# tarnwick_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [SERIAL])
# One GoogleTest program; its cases are registered with CTest one by one.
function(tarnwick_add_test)
    cmake_parse_arguments(T "SERIAL" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${T_NAME} PRIVATE
        TARNWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        TARNWICK_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set(props TIMEOUT 300)
    if(T_LABELS)
        list(APPEND props LABELS "${T_LABELS}")
    endif()
    if(T_SERIAL)
        list(APPEND props RESOURCE_LOCK loopback_ports)
    endif()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
