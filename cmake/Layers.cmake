# fx_layer(<target> <directory> [OBJECT] SOURCES <file>... [GENERATED <dir>] [LAYERS <lower layer target>...])
#
# One layer of the plug-in as a static library (an object library with OBJECT). Its headers are reached as "<directory>/..." through an
# include root of its own in the build tree (a directory holding a link to the source directory), so a file
# sees the headers of its own layer and of the layers it names, and nothing else: an include against the
# direction of the layers fails to compile. Lower layers are linked privately; a layer names every layer
# whose headers it includes. GENERATED adds a private include root for generated headers.
set(FX_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

function(fx_layer_root directory out)
    set(root ${FX_LAYER_ROOTS}/${directory})
    if(NOT IS_SYMLINK ${root}/${directory})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${directory} ${root}/${directory} SYMBOLIC)
    endif()
    set(${out} ${root} PARENT_SCOPE)
endfunction()

function(fx_layer target directory)
    cmake_parse_arguments(ARG "OBJECT" "GENERATED" "SOURCES;LAYERS" ${ARGN})
    if(ARG_OBJECT)
        add_library(${target} OBJECT ${ARG_SOURCES})
    else()
        add_library(${target} STATIC ${ARG_SOURCES})
    endif()
    fx_layer_root(${directory} root)
    target_include_directories(${target} PUBLIC ${root})
    if(ARG_GENERATED)
        target_include_directories(${target} PRIVATE ${ARG_GENERATED})
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LAYERS})
    # Every layer speaks GL through GLEW's header.
    target_link_libraries(${target} PUBLIC ${FX_GL_LIBS})
    if(WIN32)
        target_compile_definitions(${target} PUBLIC GLEW_STATIC GLEW_NO_GLU UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                                                    NOMINMAX)
    endif()
    set_property(TARGET ${target} PROPERTY FX_LAYER_LINKS ${ARG_LAYERS})
endfunction()

# fx_layer_include_check(<name> <layer target> <header> ALLOWED|FORBIDDEN)
#
# A test of the build: a file of <layer target> (it sees what that layer's files see) that includes
# <header>. The test builds it; a FORBIDDEN include must stop at that header, an ALLOWED one must compile.
function(fx_layer_include_check name layer header verdict)
    set(source ${CMAKE_BINARY_DIR}/layer-checks/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Generated: a file of ${layer} that includes a header.\n#include \"${header}\"\n")
    set(target fx_layer_check_${name})
    add_library(${target} OBJECT EXCLUDE_FROM_ALL ${source})
    get_target_property(lower ${layer} FX_LAYER_LINKS)
    if(NOT lower)
        set(lower "")
    endif()
    target_link_libraries(${target} PRIVATE ${layer} ${lower})
    add_test(NAME LayerIncludes.${name}
             COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
    # One build of the tree at a time: the checks share the build tool's logs.
    set_tests_properties(LayerIncludes.${name} PROPERTIES LABELS build RESOURCE_LOCK fx_build_tree)
    if(verdict STREQUAL "FORBIDDEN")
        string(REPLACE "." "\\." pattern "${header}")
        set_tests_properties(LayerIncludes.${name} PROPERTIES
            PASS_REGULAR_EXPRESSION "${pattern}: No such file or directory")
    else()
        set_tests_properties(LayerIncludes.${name} PROPERTIES FAIL_REGULAR_EXPRESSION "error")
    endif()
endfunction()
