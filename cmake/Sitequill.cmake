# Common build settings shared by every target of the project.

if(SITEQUILL_SANITIZE AND SITEQUILL_TSAN)
    message(FATAL_ERROR "SITEQUILL_SANITIZE and SITEQUILL_TSAN cannot be combined")
endif()
if(SITEQUILL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(SITEQUILL_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Warnings for every project target.
add_library(sq_warnings INTERFACE)
target_compile_options(sq_warnings INTERFACE -Wall -Wextra)

# Core (non-Qt) code keeps its texts as GB18030 byte strings, so narrow string literals are
# compiled into GB18030 too: "真" in a core source file is the two bytes D5 E6. Qt code
# (src/ui and the desktop main) keeps UTF-8 literals and converts at its edge.
add_library(sq_core_charset INTERFACE)
target_compile_options(sq_core_charset INTERFACE -finput-charset=UTF-8 -fexec-charset=GB18030)

# sq_core_library(name [LIBS ...]): a layer folder as one static library of all its .cpp files.
function(sq_core_library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE sq_warnings sq_core_charset)
endfunction()

# sq_embed_file(target symbol file): links the bytes of file into target. The bytes are reachable as
#   extern "C" const unsigned char <symbol>[]; extern "C" const unsigned char <symbol>_end[];
function(sq_embed_file target symbol file)
    set(asm ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S)
    file(WRITE ${asm}.in
        "    .section .rodata\n"
        "    .global ${symbol}\n"
        "    .global ${symbol}_end\n"
        "    .balign 16\n"
        "${symbol}:\n"
        "    .incbin \"${file}\"\n"
        "${symbol}_end:\n"
        "    .byte 0\n"
        "    .section .note.GNU-stack,\"\",@progbits\n")
    configure_file(${asm}.in ${asm} COPYONLY)
    set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${file})
    target_sources(${target} PRIVATE ${asm})
endfunction()
