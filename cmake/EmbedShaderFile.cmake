# Called by fx_embed_shaders at build time: writes INPUT as a raw string constant CONSTANT into OUTPUT.
file(READ ${INPUT} text)
set(delimiter "glsl")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )${delimiter}\"")
endif()
get_filename_component(file_name ${INPUT} NAME)
file(WRITE ${OUTPUT}.tmp
    "// Generated from ${INPUT}; do not edit.\nnamespace ${NAMESPACE} {\nextern const char* const ${CONSTANT};\nextern const char* const ${CONSTANT}File;\nconst char* const ${CONSTANT} = R\"${delimiter}(${text})${delimiter}\";\nconst char* const ${CONSTANT}File = \"${file_name}\";\n}  // namespace ${NAMESPACE}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
