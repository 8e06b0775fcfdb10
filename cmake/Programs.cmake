# Target `programs`: what the run command builds and runs, and nothing else (no test, no benchmark): the
# deliverables with the libraries they load at run time, the codec driver registered in the build's machine
# hive, mosaiq's branding file, and the tools of tests/support that the run command and the README's first
# session use (the host-list writer, the test-pattern video server and the resolution server that leads the
# demonstration points to it, the single-window client's window).
add_custom_target(programs)
add_dependencies(programs
    camlet G729 mp42driver register_mp42driver mediadecoding
    unilet regcontrol voxlet mosaiq mosaiq_branding_file codecset
    hostlistwriter fakevideoserver fakeresolutionserver uniletwindow)
