# velvane_add_resources(<target> MANIFEST <file>)
# Builds the resources listed in the manifest with rescomp and stores them in the ELF
# section ".velvane_rsrc" of the target's executable, where BResources finds them. The
# executable is relinked when the manifest or any file it names changes.
include_guard(GLOBAL)

find_program(VELVANE_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY} REQUIRED)

function(velvane_add_resources target)
  cmake_parse_arguments(ARG "" "MANIFEST" "" ${ARGN})
  if(NOT ARG_MANIFEST)
    message(FATAL_ERROR "velvane_add_resources(${target}): MANIFEST is required")
  endif()
  get_filename_component(manifest ${ARG_MANIFEST} ABSOLUTE)
  set(blob ${CMAKE_CURRENT_BINARY_DIR}/${target}.rsrc)

  add_custom_command(OUTPUT ${blob}
    COMMAND $<TARGET_FILE:rescomp> -o ${blob} -d ${blob}.d ${manifest}
    DEPENDS rescomp ${manifest}
    DEPFILE ${blob}.d
    COMMENT "Building the resources of ${target}"
    VERBATIM)
  add_custom_target(${target}_resources DEPENDS ${blob})
  add_dependencies(${target} ${target}_resources)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${blob})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${VELVANE_OBJCOPY} --add-section .velvane_rsrc=${blob}
            --set-section-flags .velvane_rsrc=contents,readonly $<TARGET_FILE:${target}>
    COMMENT "Embedding the resources of ${target}"
    VERBATIM)
endfunction()
