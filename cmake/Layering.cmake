# Include roots per layer. Sources write their includes from src/ ("platform/net/tcpstream.h"), but a target
# sees only what its layer may use: each top folder of src/ gets an include root in the build tree that holds
# just that folder (a link to it), and the targets defined under src/ get their own folder's root in place of
# src/ itself. Another layer's headers are visible only through a target of that layer the target links, so a
# program that links nothing of the control but its contract sees none of the control's inside.
# scripts/check-layering holds the rules themselves; the build keeps what the links do not allow out of reach.
set(HALVORIX_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)
# Folders of a layer that programs above it may use: their targets get a root of their own, so that linking them
# shows that folder and not the rest of its layer.
set(HALVORIX_SHARED_FOLDERS camlet/media)

# halvorix_header_root(NAME OUT FILES...): a root named NAME that holds the given files of src/ under their own
# paths, for a target that exposes a few headers and nothing beside them. OUT receives its folder.
function(halvorix_header_root name out)
    set(root ${HALVORIX_INCLUDE_ROOTS}/${name})
    foreach(file IN LISTS ARGN)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${file})
        get_filename_component(folder ${root}/${relative} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK ${file} ${root}/${relative} SYMBOLIC)
    endforeach()
    set(${out} ${root} PARENT_SCOPE)
endfunction()

function(halvorix_targets_below folder out)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        halvorix_targets_below(${child} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once from src/CMakeLists.txt after every folder is added, so folders added later need no edit.
function(halvorix_use_layer_include_roots)
    set(src ${PROJECT_SOURCE_DIR}/src)
    halvorix_targets_below(${src} targets)
    foreach(target IN LISTS targets)
        get_target_property(folder ${target} SOURCE_DIR)
        file(RELATIVE_PATH relative ${src} ${folder})
        string(REGEX REPLACE "/.*" "" layer "${relative}")
        foreach(shared IN LISTS HALVORIX_SHARED_FOLDERS)
            if(relative STREQUAL shared OR relative MATCHES "^${shared}/")
                set(layer ${shared})
            endif()
        endforeach()
        string(REPLACE "/" "_" name "${layer}")
        set(root ${HALVORIX_INCLUDE_ROOTS}/${name})
        if(NOT EXISTS ${root}/${layer})
            get_filename_component(parent ${root}/${layer} DIRECTORY)
            file(MAKE_DIRECTORY ${parent})
            file(CREATE_LINK ${src}/${layer} ${root}/${layer} SYMBOLIC)
        endif()
        foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
            get_target_property(folders ${target} ${property})
            if(NOT folders)
                continue()
            endif()
            set(rooted "")
            foreach(entry IN LISTS folders)
                if(entry STREQUAL "${src}")
                    set(entry ${root})
                endif()
                list(APPEND rooted ${entry})
            endforeach()
            set_target_properties(${target} PROPERTIES ${property} "${rooted}")
        endforeach()
    endforeach()
endfunction()
