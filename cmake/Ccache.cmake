# Every compile goes through ccache when it is installed and no launcher was chosen: the test command, CI and
# the run command build the same sources in several trees and again after each pull.
find_program(HALVORIX_CCACHE ccache)
foreach(language C CXX)
    if(HALVORIX_CCACHE AND NOT CMAKE_${language}_COMPILER_LAUNCHER AND NOT DEFINED ENV{CMAKE_${language}_COMPILER_LAUNCHER})
        set(CMAKE_${language}_COMPILER_LAUNCHER ${HALVORIX_CCACHE})
    endif()
endforeach()
