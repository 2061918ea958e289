# GLEW compiled from source into the Windows binaries: Debian ships no mingw build, but its GLEW source
# package carries the generated glew.c (scripts/fetch-glew-source.sh fetches it).
set(FX_GLEW_SOURCE_DIR "${CMAKE_BINARY_DIR}/glew" CACHE PATH
    "Unpacked GLEW source tree (holding src/glew.c and include/GL/glew.h)")

if(NOT EXISTS "${FX_GLEW_SOURCE_DIR}/src/glew.c" OR NOT EXISTS "${FX_GLEW_SOURCE_DIR}/include/GL/glew.h")
    message(FATAL_ERROR "No GLEW source in FX_GLEW_SOURCE_DIR=${FX_GLEW_SOURCE_DIR}. "
                        "Run scripts/fetch-glew-source.sh ${CMAKE_BINARY_DIR} first (scripts/windows.sh does).")
endif()

add_library(glew_static STATIC "${FX_GLEW_SOURCE_DIR}/src/glew.c")
# GLEW_STATIC: nothing is imported from or exported as glew32.dll; GLEW_NO_GLU: no GLU header is needed.
target_compile_definitions(glew_static PUBLIC GLEW_STATIC GLEW_NO_GLU)
target_include_directories(glew_static SYSTEM PUBLIC "${FX_GLEW_SOURCE_DIR}/include")
# Generated third-party code: its warnings are not ours to fix.
target_compile_options(glew_static PRIVATE -w)
target_link_libraries(glew_static PUBLIC opengl32)
