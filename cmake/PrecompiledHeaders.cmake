# One precompiled header of Qt and the standard library for every target that links Qt: most of what a source
# file reads is Qt's headers, compiled once here instead of once per file.
#
# The header is built once, by a target of its own, and every other target reuses it. A compiler takes a
# precompiled header only when the macros it was built with are defined alike where it is used (and Clang refuses
# one that defines a macro the source file does not), so the carrier links Qt6::Core alone, whose macros every Qt
# target has, and sees the other modules' headers without their macros. Targets built with hidden symbols are
# compiled with other flags and keep out.

set(halvorix_precompiled
    # Qt
    <QByteArray> <QCoreApplication> <QDebug> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject>
    <QPointer> <QProcess> <QRegularExpression> <QString> <QStringList> <QTimer> <QVariant> <QtEndian>
    <QColor> <QImage> <QPainter> <QGuiApplication> <QMouseEvent>
    <QApplication> <QCheckBox> <QComboBox> <QLabel> <QPushButton> <QSlider> <QVBoxLayout> <QWidget>
    <QHostAddress> <QTcpServer> <QTcpSocket> <QUdpSocket>
    <QDBusConnection> <QDBusMessage>
    # the standard library
    <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <functional> <map> <memory>
    <mutex> <optional> <string> <thread> <utility> <vector>)

# Whether target links Qt6::Core, directly or through targets of ours.
function(halvorix_links_qt_core target out)
    set(${out} FALSE PARENT_SCOPE)
    set(seen "")
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            set(current ${aliased})
        endif()
        if(current STREQUAL "Qt6::Core")
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
        get_target_property(imported ${current} IMPORTED)
        set(links "")
        if(NOT imported)
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link IN LISTS links)
            # Only plain target names: what a generator expression links is not followed.
            if(NOT link MATCHES "[$<>]" AND TARGET ${link})
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
endfunction()

# GCC takes seconds to load the precompiled header into any file, even an empty one, and the file that collects a
# target's moc output is empty for most targets (their moc output is included by the sources): that file is
# compiled without the header, which costs a few targets with moc'ed headers a little more.
function(halvorix_compile_moc_collection_plainly target)
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT automoc OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    get_target_property(autogen ${target} AUTOGEN_BUILD_DIR)
    if(NOT autogen)
        get_target_property(binary ${target} BINARY_DIR)
        set(autogen ${binary}/${target}_autogen)
    endif()
    set_source_files_properties(${autogen}/mocs_compilation.cpp TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Called once at the end of the top CMakeLists.txt, when every target exists.
function(halvorix_use_precompiled_headers)
    set(carrier halvorix_precompiled_headers)
    file(WRITE ${CMAKE_BINARY_DIR}/precompiled_headers.cpp "// Builds the precompiled header, nothing else.\n")
    add_library(${carrier} STATIC ${CMAKE_BINARY_DIR}/precompiled_headers.cpp)
    target_link_libraries(${carrier} PRIVATE Qt6::Core)
    foreach(module Gui Widgets Network DBus)
        target_include_directories(${carrier} SYSTEM PRIVATE
            $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_precompile_headers(${carrier} PRIVATE ${halvorix_precompiled})

    halvorix_targets_below(${PROJECT_SOURCE_DIR} targets)
    list(REMOVE_ITEM targets ${carrier})
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$" OR visibility)
            continue()
        endif()
        halvorix_links_qt_core(${target} links_qt)
        if(links_qt)
            target_precompile_headers(${target} REUSE_FROM ${carrier})
            halvorix_compile_moc_collection_plainly(${target})
        endif()
    endforeach()
endfunction()
