# fx_embed_shaders(<name> NAMESPACE <ns> HEADER <header> SHADERS <constant> <file> [<constant> <file> ...])
# Turns GLSL files into `extern const char* const <constant>` definitions in namespace <ns>, declared in
# <header>, each with `<constant>File`, the file's name (for compile messages). The generated sources are
# listed in <name>_SOURCES; they are rebuilt when a .glsl file changes.
set(FX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedShaderFile.cmake)

function(fx_embed_shaders name)
    cmake_parse_arguments(ARG "" "NAMESPACE;HEADER" "SHADERS" ${ARGN})
    list(LENGTH ARG_SHADERS count)
    math(EXPR odd "${count} % 2")
    if(count EQUAL 0 OR odd)
        message(FATAL_ERROR "fx_embed_shaders(${name}): SHADERS takes pairs of constant and file")
    endif()
    set(declarations "")
    set(sources "")
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET ARG_SHADERS ${i} constant)
        list(GET ARG_SHADERS ${j} file)
        get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded/${constant}.cpp)
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DCONSTANT=${constant}
                    -DNAMESPACE=${ARG_NAMESPACE} -P ${FX_EMBED_SCRIPT}
            DEPENDS ${file} ${FX_EMBED_SCRIPT}
            COMMENT "Embedding ${constant}"
            VERBATIM)
        string(APPEND declarations "extern const char* const ${constant};\nextern const char* const ${constant}File;\n")
        list(APPEND sources ${output})
    endforeach()
    file(CONFIGURE OUTPUT ${ARG_HEADER} CONTENT
        "// Generated from the .glsl files; do not edit.\n#pragma once\n\nnamespace ${ARG_NAMESPACE} {\n\n${declarations}\n}  // namespace ${ARG_NAMESPACE}\n")
    set(${name}_SOURCES ${sources} PARENT_SCOPE)
endfunction()
